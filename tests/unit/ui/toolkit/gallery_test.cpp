#include <gtest/gtest.h>

#include <cstdio>

#include "toolkit_fixture.h"
#include "ui/toolkit/gallery.h"

namespace zolu::test {
namespace {

// The gallery's look, pinned: every control and both message boxes rendered on the
// headless backend. When the look changes on purpose, run
// "zolu-phone --toolkit-demo --headless" and put the hash it prints here.
constexpr uint64_t kGalleryHash = 0x028a4e519ebd4a75ull;

using GalleryTest = ToolkitTest;

TEST_F(GalleryTest, RendersTheSameImageEveryTime) {
  uint64_t first = 0, second = 0;
  ASSERT_EQ(RenderToolkitGallery(&first), 0);
  ASSERT_EQ(RenderToolkitGallery(&second), 0);
  EXPECT_EQ(first, second);
  char shown[32];
  std::snprintf(shown, sizeof shown, "%016llx", static_cast<unsigned long long>(first));
  EXPECT_EQ(first, kGalleryHash) << "gallery hash is now " << shown;
}

}  // namespace
}  // namespace zolu::test
