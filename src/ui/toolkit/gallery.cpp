/*
 * Shows a window filled with toolkit controls, either live under a message loop or rendered off
 * screen into a hash. RunToolkitGallery brings up the window layer if nobody has, loads the
 * pictures and fonts, then takes one of the two paths and afterwards releases what it started.
 * CreateControls fills the window and gives most of its buttons a delegate from make, which prints
 * the click and, for three names, opens a popup menu or a message box. The printed lines report
 * what the window is doing to whoever reads standard output.
 */
#include "ui/toolkit/gallery.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/gui.h"
#include "ui/toolkit/app_resources.h"
#include "ui/toolkit/buttons.h"
#include "ui/toolkit/check_item.h"
#include "ui/toolkit/dialog_window.h"
#include "ui/toolkit/edit_box.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/list_view.h"
#include "ui/toolkit/message_window.h"
#include "ui/toolkit/scroll_bar.h"
#include "ui/toolkit/skin_images.h"
#include "ui/toolkit/text_view.h"

namespace zolu {
namespace {

const char kOkText[] = "The toolkit's message box.\nIt grows with every line feed.";
const char kQuestionText[] = "A question with Ok and Cancel?";

// Flushed at once because standard output is usually block-buffered when piped; otherwise the line
// could sit in the buffer while a window waits for input.
void Announce(const char* what) {
  std::printf("%s\n", what);
  std::fflush(stdout);
}

// Folds one image into a running hash, so several images chain by passing the previous result as
// h. Pixels are read through Row and split by shifts, lowest byte first, which keeps row padding
// and the machine's byte order out of the result: 0xFF102030 feeds 30, 20, 10, FF. The image's
// size is not mixed in.
uint64_t Fnv(uint64_t h, const Bitmap& b) {
  for (int y = 0; y < b.height(); ++y) {
    const Argb* row = b.Row(y);
    for (int x = 0; x < b.width(); ++x) {
      for (int k = 0; k < 4; ++k) {
        h ^= (row[x] >> (8 * k)) & 0xFF;
        h *= 1099511628211ull;
      }
    }
  }
  return h;
}

// A small popup menu of check items, run as the tray menu is.
class CGalleryMenu : public CPopupWindow {
 public:
  CGalleryMenu(Hwnd owner, int x, int y) : CPopupWindow(owner, x, y, 130, 84, &skinImages[kSkinFrame]) {
    windowBrush = &lightBrush;
  }
  void OnModalStart() override { Announce("menu open"); }
  void CreateControls() override {
    root->brush = &lightBrush;
    const char* names[] = {"Menu entry one", "Menu entry two", "Menu entry three"};
    for (int i = 0; i < 3; ++i) {
      // Tops are 9, 31 and 53; with a height of 20 the last row ends at 73 inside the 84-pixel
      // menu. The left offset of 8 plus the width of 114 leaves 8 pixels on the right of the 130.
      auto* c = new CCheckItem(root.get(), 0, 8, 9 + 22 * i, 0x10, 0, 0, names[i], &pick_, 1);
      c->width = 114;
      c->height = 20;
    }
  }

 private:
  // The delegate's argument is cast straight to CCheckItem, so pick_ may be handed only to check
  // items. The entry's text is printed before the menu is marked done.
  static void Picked(void* self, intptr_t item) {
    auto* check = reinterpret_cast<CCheckItem*>(item);
    std::printf("menu %s\n", check->text);
    std::fflush(stdout);
    static_cast<CGalleryMenu*>(self)->modalDone = 1;
  }
  // One delegate serves the three entries, which are told apart by the argument. It is a member so
  // that the pointer given to the controls stays valid while the menu is up.
  CFunctionDelegate pick_{&CGalleryMenu::Picked, this};
};

// The message box as the program shows it, telling when it is up.
class CGalleryBox : public CMessageWindow {
 public:
  using CMessageWindow::CMessageWindow;
  void OnModalStart() override { Announce("box open"); }
};

class CGalleryWindow : public CDialogWindow {
 public:
  CGalleryWindow() : CDialogWindow(spec()) {}

  // Static because its result feeds the base constructor, before any member of this class exists.
  // The position is taken from the work area's corner, not from the screen's origin.
  static SkinWindowSpec spec() {
    SkinWindowSpec s = CDialogWindow::defaultSpec(0);
    s.title = "Zolu toolkit gallery";
    s.width = 521;
    s.height = 401;
    Rect work = GetWorkArea();
    s.x = work.left + 40;
    s.y = work.top + 40;
    s.captionFlags = kCaptionClose | kCaptionMinimize;
    s.resizable = true;
    return s;
  }

  // RunToolkitGallery shows this window with show() and prints its own ready line, so there is
  // nothing to announce here, unlike in the menu and the box.
  void OnModalStart() override {}
  void Minimize() override {
    if (hwnd) ShowWindow(hwnd, kSwMinimize);
  }

  // Positions are fixed for the 521 by 401 window in three columns starting at x 20, 140 and 325.
  // Only the list is anchored to the right and bottom edges; the label, the check items and the
  // text controls get their size by assignment after construction.
  void CreateControls() override {
    createCaptionButtons();
    CPanel* r = root.get();
    // Left column: buttons.
    push = new CPushButton(r, 20, 40, 0, &skinImages[kSkinBtUp], &skinImages[kSkinBtDown], make("push-button"));
    push->setCaption("Press me");
    push->tooltip = "A push button";
    okBox = new CPushButton(r, 20, 70, 0, &skinImages[kSkinBtUp], &skinImages[kSkinBtDown], make("ok-box"));
    okBox->setCaption("Message box");
    questionBox = new CPushButton(r, 20, 100, 0, &skinImages[kSkinBtUp], &skinImages[kSkinBtDown], make("question-box"));
    questionBox->setCaption("Ok / Cancel");
    auto* menu = new CTextButton(r, 20, 355, 98, 26, 0, "Popup menu", &skinImages[kSkinBtLUp],
                                 &skinImages[kSkinBtLDown], 6, make("menu-button"));
    menu->tooltip = "Opens a popup menu";
    auto* text = new CTextButton(r, 20, 132, 98, 30, 0, "Text button", &skinImages[kSkinBtLUp],
                                 &skinImages[kSkinBtLDown], 6, make("text-button"));
    text->tooltip = "A text button";
    new CImageButton(r, 20, 170, 0, &skinImages[kSkinBtAcmUp], make("image-button"), 1);
    auto* state = new CStateButton(r, 60, 170, 0, &skinImages[kSkinBtSw], make("state-button"), 2);
    state->stateCount = 2;
    blink = new CBlinkButton(r, 90, 170, 0, &skinImages[kSkinBtInfo], make("blink-button"), 3);
    blink->blinking = 1;
    new CImageButton(r, 20, 190, 0, &skinImages[kSkinBtMute], make("mute-button"), 4);
    auto* label = new CLabel(r, 0, 20, 212, 0x10, 0, 0, "A label: text that wraps at word ends.");
    label->width = 110;
    label->height = 48;
    // Check items in a frame panel, on the light brush.
    auto* panel = new CFramePanel(r, 0, 20, 262, 0x10, 0, 0, 9, 9, &skinImages[kSkinFrame]);
    panel->width = 120;
    panel->height = 86;
    panel->brush = &lightBrush;
    const char* names[] = {"Checked", "Not checked", "Disabled"};
    for (int i = 0; i < 3; ++i) {
      // The row's name is also its delegate's name, so clicking the first one prints "clicked
      // Checked". The index picks the state: 0 is checked, 1 is plain and 2 is disabled.
      auto* c = new CCheckItem(panel, 0, 6, 8 + 24 * i, 0x10, 0, 0, names[i], make(names[i]), 0);
      c->width = 108;
      c->height = 20;
      c->checkStyle = 1;
      c->checked = i == 0;
      c->disabled = i == 2;
    }
    // Middle: text view, edit box, horizontal scroll bar.
    auto* view = new CTextView(r, 0, 140, 40, 0x10, 0, 0);
    view->width = 170;
    view->height = 100;
    view->linkDetection = 1;
    // The prompt is counted in characters from the start of the text: "12:00 " is six, blank
    // included. Changing the sample's time format means changing this number too.
    view->promptLength = 6;
    const char viewText[] = "12:00 A text view with a grey prompt, word wrapping and a link: "
                            "http://example.org and sip:anna@example.org";
    // sizeof counts the array's terminating zero, which is not part of the text, hence the minus
    // one.
    view->setText(viewText, static_cast<int>(sizeof viewText) - 1);
    edit = new CEditBox(r, 0, 140, 150, 0x10, 0, 0, 500);
    edit->width = 170;
    edit->height = 70;
    edit->attachScrollBar(&skinImages[kSkinSlSmall]);
    const char editText[] = "An edit box with a scroll bar.\r\nType, select, cut, copy, paste, undo.\r\n"
                            "Line three\r\nLine four\r\nLine five";
    edit->setText(editText, static_cast<int>(sizeof editText) - 1);
    auto* bar = new CScrollBar(r, 0, 140, 235, 0x10, 0, 0, true, nullptr, nullptr);
    bar->width = 170;
    std::snprintf(bar->name, sizeof bar->name, "v");
    bar->setRange(100);
    bar->setValue(40);
    // Right: a list view with text and panel items, sized with the window.
    list = new CListView(r, 0, 325, 40, kSizeRightFromParent | kSizeBottomFromParent, 15, 20,
                         &skinImages[kSkinTFrame], &skinImages[kSkinSlSmall], 3, 3, nullptr, nullptr, true);
    for (int i = 0; i < 8; ++i) {
      char line[80];
      std::snprintf(line, sizeof line, "List line %d with enough words to wrap onto a second line", i + 1);
      // The kind cycles through 0, 1 and 2, which shows both text colours and both margins. The 6
      // is the length of "10:05 ". The last two arguments skip the repaint and keep the list at
      // its top with the first row selected.
      list->append(new CTextItem(i % 3, "10:05 ", 6, line, static_cast<int>(std::strlen(line))), false, true);
    }
    // The list deletes its rows, so the row is not kept here. Its button is parented to the row's
    // own panel, not to the window.
    auto* row = new CPanelItem(30);
    auto* rowButton = new CImageButton(&row->panel, 4, 4, 0, &skinImages[kSkinBtDnldOk], make("list-row-button"), 2);
    rowButton->tooltip = "A button inside a list row";
    list->append(row, false, true);
    // The list ignores keys until it has the focus, and only then paints its selected text row as
    // active.
    list->setFocus();
  }

  // A delegate that prints its name; the two box buttons also open their message box.
  CDelegate* make(const char* name) {
    // Each Named sits in its own allocation because the delegate keeps its address as context; a
    // vector of plain objects would move them when it grows.
    named.push_back(std::make_unique<Named>(Named{name, this}));
    delegates.push_back(std::make_unique<CFunctionDelegate>(
        [](void* ctx, intptr_t) {
          auto* self = static_cast<Named*>(ctx);
          std::string line = "clicked " + self->name;
          Announce(line.c_str());
          // The name doubles as the key of the extra action, so these strings must match the ones
          // passed to make in CreateControls. The click is printed first, before a box or menu
          // takes over.
          if (self->name == "ok-box") self->window->openBox(0);
          if (self->name == "question-box") self->window->openBox(kMessageOkCancel);
          if (self->name == "menu-button") self->window->openMenu();
        },
        named.back().get()));
    return delegates.back().get();
  }

  void openMenu() {
    // The menu lives on the stack, so runPopup has to last until the menu is closed.
    CGalleryMenu menu(hwnd, 130, 300);
    menu.runPopup();
  }

  void openBox(int kind) {
    CGalleryBox box(hwnd, kind == kMessageOkCancel ? kQuestionText : kOkText, kind);
    int result = box.runModal();
    std::printf("box result %d\n", result);
    std::fflush(stdout);
  }

  // A delegate carries a single context pointer, so the name and the window travel together.
  struct Named {
    std::string name;
    CGalleryWindow* window;
  };
  // These members are destroyed before the base class and its control tree, so a control must not
  // call its delegate while it is being torn down.
  std::vector<std::unique_ptr<Named>> named;
  std::vector<std::unique_ptr<CFunctionDelegate>> delegates;
  CPushButton* push = nullptr;
  CPushButton* okBox = nullptr;
  CPushButton* questionBox = nullptr;
  CBlinkButton* blink = nullptr;
  CEditBox* edit = nullptr;
  CListView* list = nullptr;
};

}  // namespace

// Returns -1 and leaves *hash untouched when the layer is not running or the window gets no
// handle. A null hash is accepted; the rendering still takes place.
int RenderToolkitGallery(uint64_t* hash) {
  if (!GuiStarted()) return -1;
  uint64_t h = 14695981039346656037ull;
  {
    CGalleryWindow gallery;
    gallery.show(kSwShowNormal);
    if (!gallery.hwnd) return -1;
    gallery.Render();
    h = Fnv(h, gallery.offscreen);
    // The order is part of the result, because each image continues the hash of the one before:
    // window, Ok box, question box. Plain CMessageWindow objects are used, so "box open" is not
    // printed.
    for (int kind : {0, kMessageOkCancel}) {
      CMessageWindow box(gallery.hwnd, kind ? kQuestionText : kOkText, kind);
      box.show(kSwShowNormal);
      box.Render();
      h = Fnv(h, box.offscreen);
    }
  }
  if (hash) *hash = h;
  return 0;
}

// started records whether this call brought the layer up. Only then are the fonts, the pictures
// and the layer released at the end; a caller that had it running keeps them all.
int RunToolkitGallery(bool headless) {
  bool started = false;
  if (!GuiStarted()) {
    if (InitGui(headless ? GuiBackend::Headless : GuiBackend::Sdl) != 0) {
      std::fprintf(stderr, "zolu-phone: no window system\n");
      return -1;
    }
    started = true;
  }
  int rc = 0;
  // The pictures are loaded first, and the fonts are not attempted when the picture count falls
  // short. A failure still passes through the release step below.
  if (loadAllSkinImages() != kSkinPictureCount || createAppResources() != 0) {
    std::fprintf(stderr, "zolu-phone: the skin or the fonts could not be loaded\n");
    rc = -1;
  } else if (headless) {
    uint64_t h = 0;
    rc = RenderToolkitGallery(&h);
    if (rc == 0) std::printf("gallery hash %016llx\n", static_cast<unsigned long long>(h));
  } else {
    // Scoped to this branch so that the window is gone before the pictures and fonts it draws with
    // are freed.
    CGalleryWindow gallery;
    gallery.show(kSwShowNormal);
    UpdateWindow(gallery.hwnd);
    std::printf("gallery ready\n");
    std::fflush(stdout);
    Msg m;
    // Stops on zero as well as on a negative result, so an error does not spin the loop.
    while (GetMessage(&m) > 0) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  // Released in the reverse order of their creation, the window layer last.
  if (started) {
    freeAppResources();
    freeAllSkinImages();
    ShutdownGui();
  }
  return rc;
}

}  // namespace zolu
