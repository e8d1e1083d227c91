/*
 * Exercises the text controls, CTextView and the editable CEditBox, by sending them key, character
 * and mouse messages and comparing text, caret, selection, line table and scroll offset. The
 * helpers build a box with a fixed size and font, lay it out, and turn strings into character
 * messages. Offsets count characters in the stored text, and relayout turns them into the lines
 * and pixel positions that the mouse and scrolling tests depend on. Key state, the clipboard and
 * the link handler are shared outside the box, so tests set them up and release held keys
 * themselves.
 */
#include <gtest/gtest.h>

#include <string>

#include "toolkit_fixture.h"
#include "ui/toolkit/edit_box.h"
#include "ui/toolkit/scroll_bar.h"
#include "ui/toolkit/text_view.h"

namespace zolu::test {
namespace {

// The link handler is a plain function pointer without a context argument, so what it saw is kept
// in a static. It outlives a test, and a test has to clear it before it expects silence.
struct SeenSip {
  static void Sip(const char* uri, int n) { last = std::string(uri, n); }
  static inline std::string last;
};

class TextTest : public ToolkitTest {
 protected:
  CEditBox* makeBox(int w, int h, int capacity, uint32_t opts = 0) {
    auto* box = new CEditBox(&tree.root, 0, 0, 0, 0x10, 0, 0, capacity);
    // Size, options and font are set directly instead of through a parent resize. The relayout
    // comes last because the line breaks depend on them.
    box->width = w;
    box->height = h;
    box->setOptions(opts);
    box->textFont = appFonts[1];
    box->relayout();
    return box;
  }
  std::string textOf(const CTextView* v) { return std::string(v->textData(), static_cast<size_t>(v->length())); }
  void type(CEditBox* box, const std::string& s) {
    // The cast keeps characters above 127 from turning negative where char is signed. Just the
    // character message is sent, without a key-down, so keys handled on key-down need the key
    // helper.
    for (char c : s) box->OnKey(kWmChar, static_cast<uint8_t>(c), 1);
  }
  // Shift + return: the line break of multi-line boxes.
  void newLine(CEditBox* box) {
    // Shift is given twice, as global key state and as a message to the box, and both are undone
    // again. A Shift left down here would turn later caret moves into selections.
    headless::Key(kVkShift, true);
    box->OnKey(kWmKeyDown, kVkShift, 1);
    key(box, kVkReturn);
    box->OnKey(kWmKeyUp, kVkShift, 1);
    headless::Key(kVkShift, false);
  }
  void key(CEditBox* box, int vk) {
    box->OnKey(kWmKeyDown, vk, 1);
    box->OnKey(kWmKeyUp, vk, 1);
  }
  std::string lineText(const CTextView* v, int i) {
    // A line is a start offset and a length into the shared text. Lines are not terminated, so the
    // length must be used.
    return std::string(v->textData() + v->lines[i].start, static_cast<size_t>(v->lines[i].length));
  }
  Tree tree{400, 300};
};

TEST_F(TextTest, LongWordBreaksBeforeTheFirstCharacterThatDoesNotFit) {
  auto* box = makeBox(60, 200, 200);
  box->setText("wwwwwwwwwwwwwwwwwwww", -1);
  box->relayout();
  // The text gets two pixels less than the box. If "w" were 11 wide, 58 / 11 would give 5 letters
  // of 55 pixels, and a sixth would need 66.
  int wrapWidth = 60 - 2;
  ASSERT_GT(box->lineCount, 1);
  int w = box->charWidths['w'];
  int perLine = wrapWidth / w;
  EXPECT_EQ(box->lines[0].length, perLine);
  EXPECT_LE(box->lines[0].width, wrapWidth);
  EXPECT_GT(box->lines[0].width + w, wrapWidth);
  EXPECT_EQ(box->lines[box->lineCount].length, -1);  // terminator
  // The entry after the last line starts one past the end of the text, so code that looks for the
  // line of an offset finds an upper bound for the last line too.
  EXPECT_EQ(box->lines[box->lineCount].start, box->length() + 1);
}

TEST_F(TextTest, WordsMoveToTheNextLineAndTheBreakingSpaceBelongsToNeither) {
  auto* box = makeBox(80, 200, 200);
  box->setText("alpha beta gamma delta", -1);
  box->relayout();
  ASSERT_GE(box->lineCount, 2);
  // The blank at a break is left out of both neighbours, so a line neither starts nor ends with
  // one. The limit of 78 is the box width of 80 less two pixels.
  for (int i = 0; i < box->lineCount; ++i) {
    std::string l = lineText(box, i);
    EXPECT_FALSE(l.empty());
    EXPECT_NE(l.front(), ' ') << i;
    EXPECT_NE(l.back(), ' ') << i;
    EXPECT_LE(box->lines[i].width, 78);
  }
  EXPECT_EQ(lineText(box, 0), "alpha beta");
}

TEST_F(TextTest, CarriageReturnLineFeedIsOneBreakAndOneCharacter) {
  auto* box = makeBox(200, 100, 100);
  box->setText("a\r\nb", -1);
  box->relayout();
  ASSERT_EQ(box->lineCount, 2);
  EXPECT_EQ(lineText(box, 0), "a");
  EXPECT_EQ(lineText(box, 1), "b");
  // The offsets are a = 0, carriage return = 1, line feed = 2, b = 3, end = 4. Offset 2 would
  // split the pair, so the caret steps between 3 and 1, and backspace or delete next to the pair
  // removes both characters.
  EXPECT_EQ(box->caret, 4);
  key(box, kVkLeft);
  EXPECT_EQ(box->caret, 3);
  key(box, kVkLeft);
  EXPECT_EQ(box->caret, 1);  // over the pair at once
  key(box, kVkRight);
  EXPECT_EQ(box->caret, 3);
  type(box, "\b");
  EXPECT_EQ(textOf(box), "ab");
  box->setText("a\r\nb", -1);
  box->caret = 1;
  key(box, kVkDelete);
  EXPECT_EQ(textOf(box), "ab");
}

TEST_F(TextTest, TypingUndoAndCapacity) {
  auto* box = makeBox(200, 100, 5);
  type(box, "abc");
  EXPECT_EQ(textOf(box), "abc");
  EXPECT_EQ(box->caret, 3);
  // A single undo takes back one typed character, not the whole run: "abc" becomes "ab".
  type(box, "\x1A");  // undo: the state before the last change
  EXPECT_EQ(textOf(box), "ab");
  // Room for three more is left, so "cde" goes in while "f" and "g" are dropped.
  type(box, "cdefg");
  EXPECT_EQ(textOf(box), "abcde");  // capacity 5
  key(box, kVkHome);
  // A full box refuses text at the front as well, instead of pushing characters off the end.
  type(box, "x");
  EXPECT_EQ(textOf(box), "abcde");
  // Ignored control characters change nothing.
  for (char c : std::string("\x02\x05\x0B\x1B")) EXPECT_EQ(box->OnKey(kWmChar, c, 1), 0);
  EXPECT_EQ(textOf(box), "abcde");
}

TEST_F(TextTest, SelectionCutCopyPaste) {
  auto* box = makeBox(300, 100, 50);
  box->setText("hello world", -1);
  box->relayout();
  // Offsets 0 to 5 cover "hello"; the end is exclusive, so the blank stays behind when the
  // selection is cut.
  box->setSelection(0, 5, false);
  type(box, "\x03");  // copy
  std::string clip;
  ASSERT_EQ(GetClipboardText(&clip), 5);
  EXPECT_EQ(clip, "hello");
  type(box, "\x18");  // cut
  EXPECT_EQ(textOf(box), " world");
  key(box, kVkEnd);
  type(box, "\x16");  // paste
  EXPECT_EQ(textOf(box), " worldhello");
  // Select all, then typing replaces the selection.
  type(box, "\x01");
  EXPECT_TRUE(box->selectionActive);
  type(box, "z");
  EXPECT_EQ(textOf(box), "z");
  // A paste that does not fit is dropped whole.
  SetClipboardText(std::string(60, 'p').c_str(), 60);
  type(box, "\x16");
  EXPECT_EQ(textOf(box), "z");
  // Shift + insert pastes too.
  SetClipboardText("12", 2);
  box->OnKey(kWmKeyDown, kVkShift, 1);
  headless::Key(kVkShift, true);
  box->OnKey(kWmKeyDown, kVkInsert, 1);
  headless::Key(kVkShift, false);
  box->OnKey(kWmKeyUp, kVkShift, 1);
  EXPECT_EQ(textOf(box), "z12");
}

TEST_F(TextTest, ReadOnlyBoxOnlySelectsAndCopies) {
  auto* box = makeBox(300, 100, 50, kTvReadOnly);
  box->setText("fixed", -1);
  // Typing, backspace, cut and paste in turn, then the delete key: the ways of changing text by
  // keyboard must leave a read-only box as it was.
  type(box, "x\b\x18\x16");
  key(box, kVkDelete);
  EXPECT_EQ(textOf(box), "fixed");
  type(box, "\x01\x03");
  std::string clip;
  GetClipboardText(&clip);
  EXPECT_EQ(clip, "fixed");
}

TEST_F(TextTest, HotKeyFiresOnAFreshKeyDownAndSwallowsTheKey) {
  auto* box = makeBox(300, 100, 50);
  CallCounter counter;
  box->hotKeyDelegate = &counter.delegate;
  box->hotKeyCode = kVkReturn;
  type(box, "ab");
  // Releases the last typed key, so that the return below counts as a new press.
  box->OnKey(kWmKeyUp, 'B', 1);
  EXPECT_EQ(box->OnKey(kWmKeyDown, kVkReturn, 1), kHandled);
  EXPECT_EQ(counter.calls, 1);
  // The delegate is handed the box itself, which lets one delegate serve several boxes.
  EXPECT_EQ(counter.last, reinterpret_cast<intptr_t>(box));
  // Bit 30 of a Windows key message says the key was already down. Holding return must not trigger
  // the action again.
  box->OnKey(kWmKeyDown, kVkReturn, 0x40000001);  // auto-repeat: no second call
  EXPECT_EQ(counter.calls, 1);
  EXPECT_EQ(box->OnKey(kWmChar, '\r', 1), kHandled);  // its character is swallowed
  box->OnKey(kWmKeyUp, kVkReturn, 1);
  EXPECT_EQ(textOf(box), "ab");
  // The key-up above ended the first press, so this one is fresh and is counted.
  box->OnKey(kWmKeyDown, kVkReturn, 1);
  EXPECT_EQ(counter.calls, 2);
}

TEST_F(TextTest, RejectingChangeDelegateLeavesEverythingAsItWas) {
  auto* box = makeBox(300, 100, 50);
  box->setText("keep", -1);
  box->relayout();
  box->setSelection(1, 3, false);
  // Judges the change after it has been applied: the box already holds the new text when the
  // delegate runs, and a result of -1 asks for it to be taken back.
  struct Rejecter {
    int calls = 0;
    CFunctionDelegate delegate{[](void* self, intptr_t v) {
                                 auto* change = reinterpret_cast<EditChange*>(v);
                                 ++static_cast<Rejecter*>(self)->calls;
                                 if (change->box->length() > 0 && change->box->textData()[0] == 'k' &&
                                     change->box->length() != 4)
                                   change->result = -1;
                               },
                               this};
  } rejecter;
  box->changeDelegate = &rejecter.delegate;
  int caret = box->caret;
  // Offsets 1 to 3 are "ee", so the box briefly holds "kQp", three characters starting with k,
  // which the delegate refuses. Text, caret and selection must all return, and taking the change
  // back must not call the delegate a second time.
  type(box, "Q");
  EXPECT_EQ(rejecter.calls, 1);
  EXPECT_EQ(textOf(box), "keep");
  EXPECT_EQ(box->caret, caret);
  EXPECT_TRUE(box->selectionActive);
  EXPECT_EQ(box->selectionStart, 1);
  EXPECT_EQ(box->selectionEnd, 3);
}

TEST_F(TextTest, FitLinesRefusesWhatDoesNotFit) {
  // Room for two lines of 16 pixels.
  auto* box = makeBox(300, 35, 100, kTvFitLines);
  type(box, "one");
  newLine(box);
  type(box, "two");
  // A height of 35 holds two lines of 16, while three would need 48. The line break is refused and
  // the text stays as it was.
  newLine(box);  // a third line would not fit: no line break
  EXPECT_EQ(textOf(box), "one\r\ntwo");
  EXPECT_EQ(box->OnKey(kWmChar, '\r', 1), 0);  // the return character itself is not text
  EXPECT_EQ(box->lineLimit, 2);
}

TEST_F(TextTest, AutoFitShrinksAndGrowsTheFont) {
  // The font index starts at 2 and falls through 1 to 0 as the text fills the box. The 39
  // characters typed stay below the capacity of 40, so the limit does not interfere.
  auto* box = makeBox(150, 40, 40, kTvFitLines | kTvAutoFit);
  type(box, "1");
  EXPECT_EQ(box->currentFontIndex, 2);
  std::vector<int> indexes;
  for (int i = 0; i < 38; ++i) {
    type(box, "5");
    indexes.push_back(box->currentFontIndex);

  }
  EXPECT_EQ(indexes.front(), 2);
  EXPECT_NE(std::find(indexes.begin(), indexes.end(), 1), indexes.end());
  EXPECT_EQ(indexes.back(), 0);
  // 39 characters less 37 leave "15", which has room for the first font again. This shows that the
  // choice is made anew on deletion too.
  for (int i = 0; i < 37; ++i) type(box, "\b");
  EXPECT_EQ(textOf(box), "15");
  EXPECT_EQ(box->currentFontIndex, 2);
}

TEST_F(TextTest, MouseSelectionAndDoubleClick) {
  auto* box = makeBox(300, 60, 100);
  box->setText("select some words", -1);
  tree.paint();
  box->OnMouse(kWmLButtonDown, 1, 5, 0);
  EXPECT_EQ(box->caret, 0);
  EXPECT_TRUE(box->has(kCsFocused));
  // The x position just behind the sixth character is asked from the layout, so the test does not
  // depend on the font's widths.
  int wordEnd = box->pixelXOf(6);
  box->OnMouse(kWmMouseMove, wordEnd, 5, 0);
  box->OnMouse(kWmLButtonUp, wordEnd, 5, 0);
  const char* s;
  int n = box->selectedText(&s);
  // The selection is returned as a pointer into text plus a length, so the length must bound the
  // string.
  EXPECT_EQ(std::string(s, n), "select");
  box->OnMouse(kWmLButtonDown, 5, 5, 0);
  box->OnMouse(kWmMouseMove, 5, 500, 0);  // below the content: to the end
  box->OnMouse(kWmLButtonUp, 5, 500, 0);
  EXPECT_EQ(box->selectionEnd, box->length());
  // A double click takes the whole text here, not just the word under the pointer.
  box->OnMouse(kWmLButtonDblClk, 5, 5, 0);
  EXPECT_EQ(box->selectionStart, 0);
  EXPECT_EQ(box->selectionEnd, box->length());
  // The selected part is drawn with the selection brush.
  tree.paint();
  EXPECT_EQ(PixelAt(tree.bitmap, 2, 2), kSelectionColor);
}

TEST_F(TextTest, HitTestPicksTheNearerSideOfACharacter) {
  auto* box = makeBox(300, 60, 100);
  box->setText("ab", -1);
  box->relayout();
  int wa = box->charWidths['a'];
  int px;
  // The points lie one pixel on either side of the middle of "a". With a width of 8, x = 3 gives
  // offset 0 and x = 5 gives offset 1. The returned pixel is the caret position at the chosen
  // side, not the point asked about.
  EXPECT_EQ(box->hitTest(wa / 2 - 1, 2, &px), 0);
  EXPECT_EQ(box->hitTest(wa / 2 + 1, 2, &px), 1);
  EXPECT_EQ(px, wa);
  // Points outside the text are clamped: far to the right gives the end, above the first line
  // gives the start.
  EXPECT_EQ(box->hitTest(5000, 2, &px), 2);
  EXPECT_EQ(box->hitTest(5, -3, &px), 0);
}

TEST_F(TextTest, PromptIsGreyAndLinksAreBlue) {
  const char prefix[] = "12:00 Anna:  ";
  // The prefix has 13 characters without the terminator. It is stored in front of the text, so
  // offsets in the view count it too.
  CTextView view("see http://example.org now", 26, static_cast<int>(sizeof prefix) - 1, prefix);
  EXPECT_EQ(view.promptLength, 11);  // trailing blanks are not part of the prompt
  view.linkDetection = 1;
  int start = -1;
  // The link begins 4 characters into the text, at 13 + 4 = 17. It is 18 characters long and so
  // ends at 35, before the blank.
  int linkAt = static_cast<int>(sizeof prefix) - 1 + 4;
  EXPECT_EQ(view.linkEndAt(linkAt), linkAt + 18);
  EXPECT_EQ(view.linkAround(linkAt + 5, &start), linkAt + 18);
  EXPECT_EQ(start, linkAt);
  EXPECT_EQ(view.linkEndAt(linkAt + 1), -1);  // not at a word boundary
  CTextView https("https://x.org/a", 15, 0, "");
  https.linkDetection = 1;
  EXPECT_EQ(https.linkEndAt(0), 15);
  // Shares "http" with a real link and has the same length as the one above, so the scheme has to
  // be compared right up to its colon.
  CTextView plain("httpx://nothing", 15, 0, "");
  plain.linkDetection = 1;
  EXPECT_EQ(plain.linkEndAt(0), -1);
  // Drawn: some pixel of the link has the link colour, some of the prefix the grey.
  view.textFont = appFonts[1];
  // This view has no parent to size it, so font and size are set by hand before the layout and the
  // painting into a bitmap of its own.
  view.width = 400;
  view.height = 40;
  view.relayout();
  Bitmap b(400, 40, 0xFFFFFFFF);
  Dc dc(&b);
  dc.SetTextColor(Rgb(255, 0, 0));  // the body in red, so that grey and blue stand apart
  view.Paint(dc, 0, 0, 400, 40, 0, 0);
  bool blue = false, grey = false;
  int promptEnd = view.pixelXOf(view.promptLength);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 400; ++x) {
      ColorRef c = PixelAt(b, x, y);
      unsigned r = RedOf(c), g = GreenOf(c), bl = BlueOf(c);
      // Smoothed glyph edges mix with the white background, so blue has to lead by a margin
      // instead of matching exactly. Grey needs three equal parts below 200, which rules out both
      // white and the red body text.
      if (bl > r + 60 && bl > g + 60) blue = true;
      if (x < promptEnd && r == g && g == bl && r < 200) grey = true;
    }
  }
  EXPECT_TRUE(blue);
  EXPECT_TRUE(grey);
}

TEST_F(TextTest, ClickOnALinkOpensItThroughTheOpenerOnly) {
  // The handler is global, so it is reset to null at the end to keep later tests from calling into
  // this one.
  sipLinkHandler = &SeenSip::Sip;
  auto* box = makeBox(300, 40, 100, kTvReadOnly);
  box->linkDetection = 1;
  box->setText("call sip:anna@example.org", -1);
  tree.paint();
  // The link starts at offset 5, after "call ", so offset 8 is well inside it.
  int x = box->pixelXOf(8);
  box->OnMouse(kWmLButtonDown, x, 5, 0);
  EXPECT_EQ(box->linkPressOffset, 1);
  // The link opens on release, not on the press, since the press could still become a drag. The
  // drag below moves to offset 12 before releasing and opens nothing.
  box->OnMouse(kWmLButtonUp, x, 5, 0);
  EXPECT_EQ(SeenSip::last, "sip:anna@example.org");
  // Dragging into a selection is not a click on the link.
  SeenSip::last.clear();
  box->OnMouse(kWmLButtonDown, x, 5, 0);
  box->OnMouse(kWmMouseMove, box->pixelXOf(12), 5, 0);
  box->OnMouse(kWmLButtonUp, box->pixelXOf(12), 5, 0);
  EXPECT_TRUE(SeenSip::last.empty());
  sipLinkHandler = nullptr;
  EXPECT_EQ(openLink("mailto:a@b.c", 12), -1);  // the opener refuses other schemes
  EXPECT_EQ(openLink("javascript:x", 12), -1);
}

TEST_F(TextTest, EditBoxWithScrollBarScrollsToTheCaret) {
  auto* box = makeBox(200, 50, 2000);
  box->attachScrollBar(&skinImages[kSkinSlSmall]);
  tree.root.OnParentResize(400, 300);
  box->relayout();
  for (int i = 0; i < 10; ++i) {
    type(box, "line");
    newLine(box);
  }
  // The text gives up 9 pixels on the right to the scroll bar, which narrows the width that lines
  // wrap at.
  EXPECT_EQ(box->rightReserve, 9);
  EXPECT_GT(box->scrollOffset, 0);
  // Ten breaks leave the caret on an empty last line, so the box must be scrolled fully down.
  EXPECT_EQ(box->scrollOffset, box->contentHeight() - box->height);
  EXPECT_EQ(box->scrollBar->range, box->contentHeight() - box->height);
  // Twenty steps up and fifty down both overshoot the content, so the offset has to stop at zero
  // and at the maximum.
  box->OnMouse(kWmMouseWheel, 5, 5, 120 * 20);
  EXPECT_EQ(box->scrollOffset, 0);
  box->OnMouse(kWmMouseWheel, 5, 5, -120 * 50);
  EXPECT_EQ(box->scrollOffset, box->contentHeight() - box->height);
}

}  // namespace
}  // namespace zolu::test

namespace zolu::test {
namespace {

// One row of the key table: start offset, keys to press, expected caret. A scrollRequest of 0
// means that the request is not compared, not that it has to be zero.
struct KeyCase {
  const char* name;
  int startCaret;
  std::vector<int> keys;
  int caret;
  int scrollRequest;
};

// Six words of letters of one width, in a view one word wide: one word per line.
TEST_F(TextTest, ViewKeysMoveTheCaretByCharacterLineAndPage) {
  CTextView* view = new CTextView(&tree.root, 0, 0, 0, 0x10, 0, 0);
  view->textFont = appFonts[1];
  view->setOptions(0);
  const char text[] = "aaaa bbbb eeee dddd gggg hhhh";
  view->setText(text, -1);
  int wordWidth = appFonts[1]->TextWidth("aaaa", 4);
  // Wide enough for one word and its blank plus 4 pixels, so a second word does not fit. The words
  // then start at offsets 0, 5, 10, 15, 20 and 25, and the text ends at 29.
  view->width = wordWidth + appFonts[1]->CharWidth(' ') + 4;
  view->relayout();
  // The height depends on the line step, so the first layout comes before it and a second one
  // follows the change.
  view->height = 2 * view->lineStep() + 1;  // two lines visible
  view->relayout();
  ASSERT_EQ(view->lineCount, 6);
  int step = view->lineStep();
  const KeyCase cases[] = {
      {"right", 0, {kVkRight}, 1, 0},
      {"left at start", 0, {kVkLeft}, 0, 0},
      {"end", 5, {kVkEnd}, 9, 0},
      {"home", 7, {kVkHome}, 5, 0},
      {"down keeps the column", 2, {kVkDown}, 7, 0},
      {"up", 12, {kVkUp}, 7, 0},
      {"up on the first line", 2, {kVkUp}, 0, -step},
      {"down on the last line", 26, {kVkDown}, 29, step},
      {"page down", 0, {kVkNext}, 10, 0},
      {"page up", 27, {kVkPrior}, 17, 0},
  };
  for (const KeyCase& c : cases) {
    view->caret = c.startCaret;
    view->caretLine = view->lineOf(c.startCaret);
    // The caret's line and pixel column are stored beside its offset and must agree with it,
    // because up and down look for the remembered column: offset 2 is the third column, so down
    // lands on 7.
    view->caretPixelX = view->pixelXOf(c.startCaret);
    // Scrolled so that the caret line is in view, as the view keeps it.
    view->scrollOffset = std::max(0, (view->caretLine + 1) * step - view->height);
    int request = 0;
    for (int k : c.keys) {
      view->OnKey(kWmKeyDown, k, 1);
      // Read right after the key, so that the value belongs to the last key of the case.
      request = view->scrollRequest;
    }
    EXPECT_EQ(view->caret, c.caret) << c.name;
    if (c.scrollRequest) {
      EXPECT_EQ(request, c.scrollRequest) << c.name;
    }
  }
  // The view scrolls itself so that the caret line is visible.
  view->caret = 0;
  view->caretLine = 0;
  view->scrollOffset = 0;
  for (int i = 0; i < 5; ++i) view->OnKey(kWmKeyDown, kVkDown, 1);
  EXPECT_EQ(view->caretLine, 5);
  // The view scrolls just far enough for the bottom of the caret line to meet its lower edge.
  EXPECT_EQ(view->scrollOffset, 6 * step - view->height);
}

TEST_F(TextTest, ShiftWithArrowsSelects) {
  auto* box = makeBox(300, 60, 100);
  box->setText("select me", -1);
  box->relayout();
  // Setting the text leaves the caret at its end, so Home is needed before selecting to the right.
  key(box, kVkHome);
  headless::Key(kVkShift, true);
  box->OnKey(kWmKeyDown, kVkShift, 1);
  for (int i = 0; i < 6; ++i) box->OnKey(kWmKeyDown, kVkRight, 1);
  box->OnKey(kWmKeyUp, kVkShift, 1);
  headless::Key(kVkShift, false);
  const char* s;
  int n = box->selectedText(&s);
  EXPECT_EQ(std::string(s, n), "select");
  // With a selection, delete removes just the selected part and not the character behind it as
  // well.
  key(box, kVkDelete);
  EXPECT_EQ(textOf(box), " me");
}

TEST_F(TextTest, MaskedBoxMeasuresEveryCharacterAsTheMask) {
  auto* box = makeBox(300, 60, 100, kTvMasked);
  box->setText("iWi", -1);
  box->relayout();
  EXPECT_EQ(box->charWidths['i'], box->charWidths['W']);
  // Widths are those of the mask character, so the layout does not reveal which letters were
  // typed: narrow and wide ones take the same space.
  EXPECT_EQ(box->lines[0].width, 3 * appFonts[1]->CharWidth('*'));
}

TEST_F(TextTest, MaskedBoxGivesNothingToTheClipboard) {
  auto* box = makeBox(300, 60, 100, kTvMasked);
  box->setText("secret", -1);
  box->relayout();
  // A known text is put there first, so that a copy of even an empty string would show up as a
  // change.
  SetClipboardText("before", 6);
  type(box, "\x01\x03");  // select all, copy
  // A cut whose copy is refused must not delete either, or the text would be lost.
  type(box, "\x18");      // cut
  std::string clip;
  GetClipboardText(&clip);
  EXPECT_EQ(clip, "before");
  EXPECT_EQ(textOf(box), "secret");
  EXPECT_EQ(box->copySelection(), 0);
}

TEST_F(TextTest, PlainViewForgetsShiftWhenItIsReleased) {
  CTextView* view = new CTextView(&tree.root, 0, 0, 0, 0x10, 0, 0);
  view->textFont = appFonts[1];
  view->setOptions(0);
  view->width = 300;
  view->height = 60;
  view->setText("plain text", -1);
  view->relayout();
  // Puts the caret at 0, so that the two steps to the right end at 2.
  view->OnKey(kWmKeyDown, kVkHome, 1);
  headless::Key(kVkShift, true);
  view->OnKey(kWmKeyDown, kVkShift, 1);
  view->OnKey(kWmKeyDown, kVkRight, 1);
  headless::Key(kVkShift, false);
  // The view tracks Shift from its own messages, so the key-up has to reach it and clear that
  // state. Otherwise the next arrow would go on extending the selection instead of dropping it.
  view->OnKey(kWmKeyUp, kVkShift, 1);
  EXPECT_TRUE(view->selectionActive);
  view->OnKey(kWmKeyDown, kVkRight, 1);
  EXPECT_FALSE(view->selectionActive);
  EXPECT_EQ(view->caret, 2);
}

}  // namespace
}  // namespace zolu::test
