// Opens one rounded skinned window the size of the main phone window, drawn from the
// built-in skin pictures, for the shaped-window test under Xvfb. Prints "ready" once the
// window has been painted, then one line per mouse press ("down X Y", client coordinates),
// key press ("key VK") and character ("char CODE"), and ends after the given number of
// seconds, on close or when the desktop asks it to quit (SIGTERM); prints "ended" then.
// A press on the title bar (the top 30 pixels) moves the window, as a caption does.
//   gui_shape_demo [seconds] [scale]
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/gfx/draw.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text.h"
#include "platform/gui/gui.h"
#include "ui/toolkit/skin_images.h"

namespace {

using namespace zolu;

constexpr int kWidth = 310, kHeight = 141;

void DrawFace(Bitmap* off, Font* big) {
  Dc dc(off);
  SkinImage* top = skinImageByName("topBar.gif");
  int cap = top->width / 2;
  BitBlt(dc, 0, 0, cap, top->height, top->dc, 0, 0, kSrcCopy);
  BitBlt(dc, kWidth - cap, 0, cap, top->height, top->dc, top->width - cap, 0, kSrcCopy);
  for (int x = cap; x < kWidth - cap; ++x) BitBlt(dc, x, 0, 1, top->height, top->dc, cap, 0, kSrcCopy);
  FrameImage base(skinImageByName("base.gif"), 15, 15, 1);
  tileFrameCentre(&base, dc, 0, top->height, kWidth, kHeight, 0);
  drawFrameBorder(&base, dc, 0, top->height, kWidth, kHeight, 0);
  auto put = [&](const char* name, int x, int y) {
    SkinImage* p = skinImageByName(name);
    BitBlt(dc, x, y, p->width, p->height, p->dc, 0, 0, kSrcCopy);
  };
  put("cornerLogoUp.gif", 10, 3);
  put("btMinUp.gif", kWidth - 29 - 23, 6);
  put("btCloseUp.gif", kWidth - 6 - 23, 6);
  FrameImage screen(skinImageByName("screen.gif"), 11, 12, 1);
  tileFrameCentre(&screen, dc, 7, 32, 210, 107, 0);
  drawFrameBorder(&screen, dc, 7, 32, 210, 107, 0);
  put("btACMUp.gif", 19, 44);
  ImageStrip info(skinImageByName("btInfo.gif"), kStripPlain, 3);
  drawStrip(&info, dc, 49, 44, 14, 12, 0, 0, 2);
  put("dialpadUp.gif", kWidth - 7 - 91, kHeight - 7 - 101);
  FrameImage up(skinImageByName("btUp.gif"), 10, 10, 1);
  const char* icons[] = {"fg_chat.gif", "fg_call.gif", "fg_stop.gif"};
  int xs[] = {10, 84, 158}, ws[] = {72, 72, 51};
  for (int i = 0; i < 3; ++i) {
    tileFrameCentre(&up, dc, xs[i], kHeight - 32, xs[i] + ws[i], kHeight - 7, 0);
    drawFrameBorder(&up, dc, xs[i], kHeight - 32, xs[i] + ws[i], kHeight - 7, 0);
    ImageStrip icon(skinImageByName(icons[i]), kStripCentre, 1);
    drawStrip(&icon, dc, xs[i], kHeight - 32, ws[i], 25, 0, 0, 0);
  }
  dc.SelectFont(big);
  dc.SetBkMode(kTransparent);
  dc.SetTextColor(Rgb(0, 0, 0));
  Rect number{18, 57, 199, 98};
  DrawText(dc, "5551234", -1, &number, kDtSingleLine | kDtVCenter | kDtLeft);
}

class DemoWindow : public WindowHandler {
 public:
  Bitmap off{kWidth, kHeight};
  bool announced = false;
  intptr_t HandleMessage(Hwnd hwnd, uint32_t message, uintptr_t wparam, intptr_t lparam) override {
    switch (message) {
      case kWmLButtonDown:
        std::printf("down %d %d\n", LowSigned(lparam), HighSigned(lparam));
        std::fflush(stdout);
        if (HighSigned(lparam) < 30 && LowSigned(lparam) > 60 && LowSigned(lparam) < 240) BeginWindowMove(hwnd);
        return 0;
      case kWmMove:
        std::printf("moved %d %d\n", LowSigned(lparam), HighSigned(lparam));
        std::fflush(stdout);
        return 0;
      case kWmKeyDown:
        std::printf("key 0x%02X\n", static_cast<unsigned>(wparam));
        std::fflush(stdout);
        return 0;
      case kWmChar:
        std::printf("char %u\n", static_cast<unsigned>(wparam));
        std::fflush(stdout);
        return 0;
      case kWmPaint: {
        PaintStruct ps;
        Dc* dc = BeginPaint(hwnd, &ps);
        Dc src(&off);
        BitBlt(*dc, ps.paint.left, ps.paint.top, ps.paint.width(), ps.paint.height(), src, ps.paint.left,
               ps.paint.top, kSrcCopy);
        EndPaint(hwnd, &ps);
        if (!announced) {
          announced = true;
          std::printf("ready\n");
          std::fflush(stdout);
        }
        return 0;
      }
      case kWmClose:
        PostQuitMessage(0);
        return 0;
      default:
        return 0;
    }
  }
};

void Stop(Hwnd, uint32_t, uintptr_t, uint32_t) { PostQuitMessage(0); }

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  if (argc > 2) SetGuiScale(std::atoi(argv[2]));
  if (InitGui(GuiBackend::Sdl) != 0) {
    std::fprintf(stderr, "gui_shape_demo: no display\n");
    return 2;
  }
  if (loadAllSkinImages() != kSkinPictureCount) {
    std::fprintf(stderr, "gui_shape_demo: skin pictures missing\n");
    return 3;
  }
  auto big = Font::Create("Arial", 34, 14, 800);
  DemoWindow handler;
  DrawFace(&handler.off, big.get());
  WindowSpec spec;
  spec.title = "Zolu shape test";
  spec.x = 100;
  spec.y = 100;
  spec.width = kWidth;
  spec.height = kHeight;
  Hwnd w = CreateGuiWindow(spec, &handler);
  if (!w) {
    std::fprintf(stderr, "gui_shape_demo: window not created\n");
    return 4;
  }
  // As the skinned windows do: a rounded region one pixel wider and higher than the window.
  SetWindowRoundShape(w, kWidth + 1, kHeight + 1, 20, 20);
  SetWindowIcon(w, skinImageByName("cornerLogoUp.gif")->bitmap);
  ShowWindow(w, kSwShowNormal);
  SetTimer(0, 0, static_cast<uint32_t>(seconds) * 1000u, Stop);
  Msg m;
  while (GetMessage(&m) > 0) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  DestroyWindow(w);
  freeAllSkinImages();
  big.reset();
  ShutdownGui();
  std::printf("ended\n");
  std::fflush(stdout);
  return 0;
}
