// Figures of the text controls and the list view: wrapping a long text, typing at the end
// of a long edit box (wrapping restarts near the caret), painting a text view and a list,
// and rendering the whole gallery off screen.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/gui/gui.h"
#include "ui/toolkit/app_resources.h"
#include "ui/toolkit/edit_box.h"
#include "ui/toolkit/gallery.h"
#include "ui/toolkit/list_view.h"
#include "ui/toolkit/skin_images.h"

namespace zolu {
namespace {

// The graphics layer is started first, without a display, and only then are the images and shared
// resources loaded.
struct Setup {
  Setup() {
    InitGui(GuiBackend::Headless);
    loadAllSkinImages();
    createAppResources();
  }
};
// The static is built on the first call only. Each benchmark calls this before its loop, because a
// filter may run any one of them alone, and the loading stays out of the timing.
Setup& Ready() {
  static Setup s;
  return s;
}

// Cycles through the eight words and ends the line after every 17th. As 17 is not a multiple of 8,
// the next line starts one word further on: "phone" first, then "call". The final resize cuts to
// exactly n bytes, possibly within a word or a line break.
std::string Words(int n) {
  static const char* kWords[] = {"phone", "call", "the", "registrar", "answered", "a", "message", "with"};
  std::string s;
  for (int i = 0; s.size() < static_cast<size_t>(n); ++i) {
    s += kWords[i % 8];
    s += (i % 17 == 16) ? "\r\n" : " ";
  }
  s.resize(static_cast<size_t>(n));
  return s;
}

void BM_WrapFromStart(benchmark::State& state) {
  Ready();
  CPanel root(nullptr, 0, 0, 0, 0x3, 0, 0);
  root.OnParentResize(400, 400);
  auto* view = new CTextView(&root, 0, 0, 0, 0x10, 0, 0, 20000);
  view->width = 300;
  view->height = 300;
  view->setOptions(0);
  std::string text = Words(static_cast<int>(state.range(0)));
  view->setText(text.c_str(), static_cast<int>(text.size()));
  view->relayout();
  for (auto _ : state) {
    // Without this reset, later iterations could reuse the earlier layout instead of wrapping all
    // the text.
    view->lastWrapWidth = -1;  // forces a wrap from the first line
    benchmark::DoNotOptimize(view->wrap(0));
  }
  // Reports how many lines the text wrapped into, to put the time in proportion.
  state.counters["lines"] = view->lineCount;
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WrapFromStart)->Arg(1000)->Arg(10000);

void BM_TypeAtTheEnd(benchmark::State& state) {
  Ready();
  CPanel root(nullptr, 0, 0, 0, 0x3, 0, 0);
  root.OnParentResize(400, 400);
  auto* box = new CEditBox(&root, 0, 0, 0, 0x10, 0, 0, 20000);
  box->width = 300;
  box->height = 300;
  box->setOptions(0);
  std::string text = Words(static_cast<int>(state.range(0)));
  box->setText(text.c_str(), static_cast<int>(text.size()));
  box->relayout();
  for (auto _ : state) {
    // Types an x and removes it with a backspace (character 8), so the text has the same length at
    // the start of each iteration. That makes two keys per iteration, as counted below.
    box->OnKey(kWmChar, 'x', 1);
    box->OnKey(kWmChar, 8, 1);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_TypeAtTheEnd)->Arg(1000)->Arg(10000);

void BM_PaintTextView(benchmark::State& state) {
  Ready();
  Bitmap b(320, 320);
  Dc dc(&b);
  dc.SelectFont(appFonts[1]);
  CPanel root(nullptr, 0, 0, 0, 0x3, 0, 0);
  root.OnParentResize(320, 320);
  auto* view = new CTextView(&root, 0, 0, 0, 0x10, 0, 0, 20000);
  view->width = 300;
  view->height = 300;
  view->linkDetection = 1;
  // With link detection on, the address at the end gives it something to find.
  std::string text = Words(2000) + " http://example.org";
  view->setText(text.c_str(), static_cast<int>(text.size()));
  for (auto _ : state) root.Paint(dc, 0, 0, 320, 320, 0, 0);
}
BENCHMARK(BM_PaintTextView);

void BM_PaintList(benchmark::State& state) {
  Ready();
  Bitmap b(320, 320);
  Dc dc(&b);
  dc.SelectFont(appFonts[1]);
  CPanel root(nullptr, 0, 0, 0, 0x3, 0, 0);
  root.OnParentResize(320, 320);
  auto* list = new CListView(&root, 0, 0, 0, 0x3, 0, 0, &skinImages[kSkinTFrame], &skinImages[kSkinSlSmall], 3, 3,
                             nullptr, nullptr, true);
  // The list did not exist at the first resize, so the call is repeated to let it take its size;
  // no width or height is set by hand as for the text views.
  root.OnParentResize(320, 320);
  for (int i = 0; i < state.range(0); ++i) {
    // Every item has 120 bytes of text, and i % 3 spreads the items evenly over the values 0, 1
    // and 2.
    std::string line = Words(120);
    list->append(new CTextItem(i % 3, "12:00 ", 6, line.c_str(), static_cast<int>(line.size())), false, false);
  }
  for (auto _ : state) root.Paint(dc, 0, 0, 320, 320, 0, 0);
}
BENCHMARK(BM_PaintList)->Arg(100)->Arg(1000);

void BM_AppendToList(benchmark::State& state) {
  Ready();
  CPanel root(nullptr, 0, 0, 0, 0x3, 0, 0);
  root.OnParentResize(320, 320);
  auto* list = new CListView(&root, 0, 0, 0, 0x3, 0, 0, &skinImages[kSkinTFrame], &skinImages[kSkinSlSmall], 3, 3,
                             nullptr, nullptr, true);
  root.OnParentResize(320, 320);
  std::string line = Words(120);
  for (auto _ : state) {
    list->append(new CTextItem(1, "12:00 ", 6, line.c_str(), static_cast<int>(line.size())), false, false);
    // The 101st item triggers a removal, so the list settles at 100 entries however many
    // iterations run. From then on, each iteration measures one append plus one removal.
    if (list->count() > 100) list->removeLast();
  }
}
BENCHMARK(BM_AppendToList);

void BM_RenderGallery(benchmark::State& state) {
  Ready();
  uint64_t hash = 0;
  // The hash is handed to DoNotOptimize after the loop, so the result of the drawing counts as
  // used.
  for (auto _ : state) RenderToolkitGallery(&hash);
  benchmark::DoNotOptimize(hash);
}
BENCHMARK(BM_RenderGallery);

}  // namespace
}  // namespace zolu

BENCHMARK_MAIN();
