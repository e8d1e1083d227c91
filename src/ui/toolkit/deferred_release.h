// Windows that close themselves are not freed inside their own message handling: they are
// registered here when created, marked when they close, and released later, before the next
// settings, chat or phone book window is made.
#pragma once
#include <cstdint>

namespace zolu {

class CWindowObject;

// 0, or -1 for null or a window registered already.
int registerForRelease(CWindowObject* window);
// Marks the window with the tick count 500 ms ahead; 0, or -1 when it is not registered.
int markForRelease(CWindowObject* window);
// Calls Release() on every marked window whose mark has come and forgets it; a window
// marked less than 500 ms ago may still be inside its own handler and waits for the next
// call. Returns the number released.
int releaseMarkedWindows();
// At teardown: releases every registered window, marked or not. Returns the number.
int releaseAllWindows();
// Whether the window is registered (and not yet released).
bool isRegisteredForRelease(const CWindowObject* window);

}  // namespace zolu
