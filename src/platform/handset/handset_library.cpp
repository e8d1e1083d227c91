/*
 * Loads a shared library at run time, finds its single entry point and turns register reads and
 * writes into calls through it. Loading fills in the handle and the entry pointer, and HandsetCall
 * is the one place that jumps through that pointer. With nothing loaded a command yields 0, which
 * the register functions treat as failure, so they need no check of their own.
 */
#include "platform/handset/handset_library.h"

#include <dlfcn.h>

#include <atomic>
#include <string>

#include "platform/paths.h"

namespace zolu {

namespace {

constexpr const char* kLibraryName = "libHxIpSys.so";
constexpr const char* kEntryName = "HxIpSysCall";

void* g_library = nullptr;
std::atomic<HandsetEntryPoint> g_entry{nullptr};

// Takes over the handle: it is kept on success and closed when the symbol is missing. Null is
// accepted so that a dlopen result can be passed straight in.
int Bind(void* library) {
  if (!library) return -1;
  void* entry = dlsym(library, kEntryName);
  if (!entry) {
    dlclose(library);
    return -1;
  }
  g_library = library;
  g_entry.store(reinterpret_cast<HandsetEntryPoint>(entry));
  return 0;
}

}  // namespace

int LoadHandsetLibraryFrom(const char* path) {
  // A second load is refused rather than replacing the handle; UnloadHandsetLibrary has to come
  // first.
  if (g_library) return -1;
  return Bind(dlopen(path, RTLD_NOW | RTLD_LOCAL));
}

int LoadHandsetLibrary() {
  if (g_library) return -1;
  std::string beside = ExecutableDir() + kLibraryName;  // the folder ends in "/"
  if (Bind(dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL)) == 0) return 0;
  // A bare name searches LD_LIBRARY_PATH, the cache and the system folders.
  return Bind(dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL));
}

void UnloadHandsetLibrary() {
  // Cleared before dlclose, so a call that starts later gets 0 instead of jumping into unmapped
  // code.
  g_entry.store(nullptr);
  if (g_library) dlclose(g_library);
  g_library = nullptr;
}

bool HandsetLibraryLoaded() { return g_entry.load() != nullptr; }

intptr_t HandsetLibraryHandle() { return reinterpret_cast<intptr_t>(g_library); }

int32_t HandsetCall(int32_t command, intptr_t argument, intptr_t pointer) {
  HandsetEntryPoint entry = g_entry.load();
  return entry ? entry(command, argument, pointer) : 0;
}

int ReadDirectRegister(int reg, uint8_t* value) {
  uint8_t byte = 0;
  // The library writes into a local byte, so the caller's value changes only on success.
  if (!HandsetCall(kHandsetReadDirect, reg, reinterpret_cast<intptr_t>(&byte))) return -1;
  *value = byte;
  return 0;
}

int32_t WriteDirectRegister(int reg, uint8_t value) { return HandsetCall(kHandsetWriteDirect, reg, value); }

int32_t WriteIndirectRegister(int reg, uint16_t value) { return HandsetCall(kHandsetWriteIndirect, reg, value); }

namespace {

// Reads and writes share one request form. The library reaches the byte through the address in
// data, so that byte must outlive the call; both callers pass a local of their own.
int32_t Bridge(int reg, uint8_t* data, bool read) {
  HandsetBridgeRequest r{};
  r.kind = 4;
  r.reg = static_cast<uint16_t>(reg);
  r.count = 1;
  r.read = read ? 1 : 0;
  r.writeMark = read ? 0 : 0x55;
  r.count2 = 1;
  r.data = reinterpret_cast<uintptr_t>(data);
  return HandsetCall(kHandsetBridge, 0, reinterpret_cast<intptr_t>(&r));
}

}  // namespace

int ReadBridgeRegister(int reg, uint8_t* value) {
  uint8_t byte = 0;
  if (!Bridge(reg, &byte, true)) return -1;
  *value = byte;
  return 0;
}

int32_t WriteBridgeRegister(int reg, uint8_t value) { return Bridge(reg, &value, false); }

}  // namespace zolu
