// The handset adapter's own library, libHxIpSys.so, and its one entry point
// "HxIpSysCall". Everything above register access is the phone's; this file
// only loads the library and speaks its command contract.
//
// The contract on Linux: int32_t HxIpSysCall(int32_t command, intptr_t argument,
// intptr_t pointer), with the commands below. Where the adapter's Windows
// library took a 32-bit address, a pointer-sized word stands here, so the
// bridge request carries an 8-byte data address (24 bytes in all).
#pragma once
#include <cstdint>

namespace zolu {

using HandsetEntryPoint = int32_t (*)(int32_t command, intptr_t argument, intptr_t pointer);

enum HandsetCommand : int32_t {
  kHandsetOpen = 0,       // argument: the library's handle; pointer: int32_t* identity
  kHandsetClose = 1,
  kHandsetBridge = 2,     // pointer: HandsetBridgeRequest*
  kHandsetReadDirect = 3, // argument: register; pointer: uint8_t* value
  kHandsetWriteDirect = 4,   // argument: register; pointer: the byte itself
  kHandsetWriteIndirect = 6, // argument: register; pointer: the 16-bit value itself
};

#pragma pack(push, 1)
struct HandsetBridgeRequest {
  uint8_t kind;         // 4
  uint8_t unused1;
  uint16_t zero;        // 0
  uint16_t reg;         // bridge register
  uint16_t count;       // bytes (1)
  uint8_t read;         // 1 read, 0 write
  uint8_t writeMark;    // 0x55 for a write
  uint16_t unused2;
  uint32_t count2;      // the byte count again
  uint64_t data;        // address of the data byte(s)
};
#pragma pack(pop)
static_assert(sizeof(HandsetBridgeRequest) == 24, "bridge request layout");

// Loads the library (beside the executable, else from the library path) and
// looks up its entry point. 0, or -1 with nothing left loaded.
int LoadHandsetLibrary();
// The same from one given file (tests).
int LoadHandsetLibraryFrom(const char* path);
void UnloadHandsetLibrary();
bool HandsetLibraryLoaded();
// The library's handle as the open command wants it.
intptr_t HandsetLibraryHandle();

// One command; 0 when no library is loaded.
int32_t HandsetCall(int32_t command, intptr_t argument, intptr_t pointer);

// The register accesses the device code uses. Reads give 0 or -1 and the
// byte; writes give the library's result (non-zero on success).
int ReadDirectRegister(int reg, uint8_t* value);
int32_t WriteDirectRegister(int reg, uint8_t value);
int32_t WriteIndirectRegister(int reg, uint16_t value);
int ReadBridgeRegister(int reg, uint8_t* value);
int32_t WriteBridgeRegister(int reg, uint8_t value);

}  // namespace zolu
