// The handset in the windowed phone: the main window's number box is what its
// keys type into and its call list what its hook switch answers and ends.
#pragma once

#include "media/handset/handset_control.h"

namespace zolu {

// Ring notices may come on any thread; HookChanged and Key run on the
// user-interface thread (the notifier posts them there).
HandsetControl& windowHandset();

}  // namespace zolu
