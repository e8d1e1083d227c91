/*
 * Holds a list of windows waiting for Release(), each with an optional tick count from which it
 * may go. A window is registered once, marked later, and taken off the list before its Release()
 * runs, either by the sweep of due windows or by the one at teardown. Nothing locks the list, so
 * all calls have to come from one thread.
 */
#include "ui/toolkit/deferred_release.h"

#include <vector>

#include "platform/clock.h"
#include "ui/toolkit/window_object.h"

namespace zolu {
namespace {

struct ReleaseNode {
  CWindowObject* window;
  uint32_t mark;  // 0: not marked
};

std::vector<ReleaseNode>& Nodes() {
  static std::vector<ReleaseNode> nodes;
  return nodes;
}

// The signed difference survives the tick counter's wrap: now = 0xFFFFFFF0 and mark = 0x10 give
// -32, not yet due.
bool Due(uint32_t now, uint32_t mark) { return static_cast<int32_t>(now - mark) >= 0; }

// Takes the nodes chosen by pick out of the list first, so that a Release() that registers
// or marks another window does not disturb the walk.
template <class Pick>
int ReleaseWhere(Pick pick) {
  std::vector<CWindowObject*> chosen;
  auto& nodes = Nodes();
  for (size_t i = 0; i < nodes.size();) {
    if (pick(nodes[i])) {
      chosen.push_back(nodes[i].window);
      nodes.erase(nodes.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  for (CWindowObject* w : chosen) w->Release();
  return static_cast<int>(chosen.size());
}

}  // namespace

int registerForRelease(CWindowObject* window) {
  if (!window || isRegisteredForRelease(window)) return -1;
  Nodes().push_back(ReleaseNode{window, 0});
  return 0;
}

int markForRelease(CWindowObject* window) {
  for (ReleaseNode& n : Nodes()) {
    if (n.window != window) continue;
    n.mark = TickMs() + 500;
    // 0 means unmarked, so a sum that wraps to exactly 0 moves on by 1 ms.
    if (n.mark == 0) n.mark = 1;
    return 0;
  }
  return -1;
}

int releaseMarkedWindows() {
  uint32_t now = TickMs();
  return ReleaseWhere([now](const ReleaseNode& n) { return n.mark != 0 && Due(now, n.mark); });
}

int releaseAllWindows() {
  return ReleaseWhere([](const ReleaseNode&) { return true; });
}

bool isRegisteredForRelease(const CWindowObject* window) {
  for (const ReleaseNode& n : Nodes()) {
    if (n.window == window) return true;
  }
  return false;
}

}  // namespace zolu
