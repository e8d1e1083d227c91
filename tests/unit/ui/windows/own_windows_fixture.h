// Set-up of the settings, phone book and chat window tests: the toolkit's headless fixture plus a
// scratch folder for the files the windows write.
#pragma once
#include <stdlib.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "unit/ui/toolkit/toolkit_fixture.h"

namespace zolu::test {

class WindowsTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    char pattern[] = "/tmp/zolu-windows-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    folder_ = made;
  }
  void TearDown() override {
    ToolkitTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::string File(const char* name) const { return folder_ + "/" + name; }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void Click(Hwnd hwnd, CControl* c) {
    int x = c->absX + c->width / 2, y = c->absY + c->height / 2;
    headless::MouseAt(hwnd, kWmLButtonDown, x, y);
    headless::MouseAt(hwnd, kWmLButtonUp, x, y);
    Pump();
  }
  // With ZOLU_SHOTS set, keeps a window's picture there as NAME.ppm for a look by eye.
  static void Shot(Hwnd hwnd, const char* name) {
    const char* dir = std::getenv("ZOLU_SHOTS");
    const Bitmap* b = headless::Surface(hwnd);
    if (!dir || !b) return;
    std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << b->width() << " " << b->height() << "\n255\n";
    for (int y = 0; y < b->height(); ++y)
      for (int x = 0; x < b->width(); ++x) {
        uint32_t p = b->Pixel(x, y);
        char rgb[3] = {static_cast<char>((p >> 16) & 0xFF), static_cast<char>((p >> 8) & 0xFF),
                       static_cast<char>(p & 0xFF)};
        out.write(rgb, 3);
      }
  }
  std::string folder_;
};

}  // namespace zolu::test
