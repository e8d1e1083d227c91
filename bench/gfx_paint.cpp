// What a repaint of the main window costs in the drawing layer: the screen copy of the
// whole window, a line of text in each application font, and making the three fonts.
#include <benchmark/benchmark.h>

#include "platform/gfx/draw.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text.h"

namespace {

using namespace zolu;

void BM_CopyWindow(benchmark::State& state) {
  Bitmap off(310, 141, 0xFF223E63u), screen(310, 141);
  Dc src(&off), dst(&screen);
  for (auto _ : state) {
    BitBlt(dst, 0, 0, 310, 141, src, 0, 0, kSrcCopy);
    benchmark::DoNotOptimize(screen.Row(70)[155]);
  }
  state.SetItemsProcessed(state.iterations() * 310 * 141);
}
BENCHMARK(BM_CopyWindow);

void BM_DrawTextLine(benchmark::State& state) {
  static const int heights[] = {14, 18, 34};
  static const int widths[] = {5, 7, 14};
  static const int weights[] = {500, 800, 800};
  int i = static_cast<int>(state.range(0));
  auto font = Font::Create("Arial", heights[i], widths[i], weights[i]);
  Bitmap b(400, 60, 0xFFFFFFFFu);
  Dc dc(&b);
  dc.SelectFont(font.get());
  dc.SetBkMode(kTransparent);
  const char* text = "Sveiki! \xD0is ir zvans no sip:alice@zolu";  // 40 bytes
  for (auto _ : state) {
    Rect r{0, 0, 400, 60};
    benchmark::DoNotOptimize(DrawText(dc, text, -1, &r, kDtSingleLine | kDtVCenter));
  }
  state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_DrawTextLine)->Arg(0)->Arg(1)->Arg(2);

void BM_CreateApplicationFonts(benchmark::State& state) {
  for (auto _ : state) {
    auto f3 = Font::Create("Arial", 34, 14, 800);
    auto f2 = Font::Create("Arial", 18, 7, 800);
    auto f1 = Font::Create("Arial", 14, 5, 500);
    benchmark::DoNotOptimize(f1.get());
  }
}
BENCHMARK(BM_CreateApplicationFonts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
