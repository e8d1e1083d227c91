// Plugs the settings, phone book and chat windows into the main window's buttons, the
// shell's notifications and its shutdown.
#pragma once

namespace zolu {

class CChatRegistry;

// Before the windowed phone runs.
void InstallWindowHooks();
// The chat registry of the main window (made with the first use), or null without one.
CChatRegistry* ChatRegistry();

}  // namespace zolu
