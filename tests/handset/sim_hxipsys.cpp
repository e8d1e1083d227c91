// A simulated handset adapter, built as libHxIpSys.so for the tests. It models
// the subscriber-line chip's registers as the phone's command contract sees
// them: direct registers (bytes), indirect registers (16-bit words) and the
// adapter's bridge registers, and it records every write in order.
//
// Tests in the phone's process drive it through the HxSim* functions; a phone
// in another process is driven through a Unix datagram socket named by
// HXSIM_CONTROL ("lift", "hangup", "key N", "reset-chip"), and with HXSIM_LOG
// every write is appended to that file as "MS KIND REG 0xVALUE" (KIND D, I or B).
// HXSIM_IDENTITY sets the identity the open command reports (default 33564).
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// One accepted write. Refused writes never get here, so the list and the registers stay in step.
// The ms value is cut to 32 bits and wraps.
struct Write {
  char kind;
  int reg;
  int value;
  uint32_t ms;
};

#pragma pack(push, 1)
// Packed so that the fields keep fixed offsets: reg at 4, read at 8, count2 at 12, data at 16, 24
// bytes in all. The data field carries the address of the caller's byte as an integer.
struct BridgeRequest {
  uint8_t kind;
  uint8_t unused1;
  uint16_t zero;
  uint16_t reg;
  uint16_t count;
  uint8_t read;
  uint8_t writeMark;
  uint16_t unused2;
  uint32_t count2;
  uint64_t data;
};
#pragma pack(pop)

// Shared by the phone's calls and the control thread, which change the same registers.
std::recursive_mutex g_lock;
uint8_t g_direct[256];
uint16_t g_indirect[256];
uint8_t g_bridge[256];
std::vector<Write> g_writes;
int g_identity = 33564;
bool g_offHook = false;
int g_failAfter = -1;  // writes left before every write fails; -1 never
bool g_open = false;
FILE* g_log = nullptr;
int g_controlSocket = -1;
std::thread g_controlThread;
std::atomic<bool> g_controlRun{false};

uint32_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

// Bit 0 of register 68 mirrors the hook state and the other bits are kept: 0x04 becomes 0x05 when
// the handset is lifted.
void UpdateHookBit() { g_direct[68] = static_cast<uint8_t>((g_direct[68] & ~1) | (g_offHook ? 1 : 0)); }

// Returns 1 when the write is accepted and 0 when it is refused. Callers must store the value only
// after a 1, so a refused write changes no register.
int Record(char kind, int reg, int value) {
  if (g_failAfter == 0) return 0;
  // With g_failAfter at 2, two writes pass and count it down to 0; the third and later ones are
  // refused.
  if (g_failAfter > 0) --g_failAfter;
  Write w{kind, reg, value, NowMs()};
  g_writes.push_back(w);
  if (g_log) {
    std::fprintf(g_log, "%u %c %d 0x%x\n", w.ms, kind, reg, value);
    // Flushed per line so that a test in another process can read the write at once.
    std::fflush(g_log);
  }
  return 1;
}

// Raises the interrupt bit even when the hook state does not change. The bit stays set until the
// phone writes a one to it or the chip is reset.
void SetHook(bool offHook) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  g_offHook = offHook;
  UpdateHookBit();
  g_direct[19] |= 0x01;  // loop-closure interrupt
}

// Only the low four bits of the code are kept, with bit 4 set beside them: code 5 reads back as
// 0x15.
void PressKey(int code) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  g_direct[24] = static_cast<uint8_t>(0x10 | (code & 0x0F));
  g_direct[20] |= 0x01;  // tone-detect interrupt
}

// Clears the direct registers only, pending interrupts included; indirect and bridge registers and
// the write list survive. The hook bit is rebuilt because the handset's position does not depend
// on the chip.
void ResetChip() {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  std::memset(g_direct, 0, sizeof g_direct);
  UpdateHookBit();
}

// One datagram is one command, compared whole, so "lift" with a trailing line end is ignored.
void ControlLoop() {
  char buffer[128];
  while (g_controlRun.load()) {
    ssize_t n = recv(g_controlSocket, buffer, sizeof buffer - 1, 0);
    // A timeout, an error or an empty datagram leads back to the run flag, which is how the loop
    // notices a stop.
    if (n <= 0) continue;
    buffer[n] = 0;
    std::string command(buffer);
    if (command == "lift")
      SetHook(true);
    else if (command == "hangup")
      SetHook(false);
    else if (command.rfind("key ", 0) == 0)
      PressKey(std::atoi(command.c_str() + 4));
    else if (command == "reset-chip")
      ResetChip();
    else if (command == "quit-control")
      break;
  }
}

void StartControl() {
  const char* path = std::getenv("HXSIM_CONTROL");
  if (!path || !*path) return;
  g_controlSocket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path);
  // A socket file left by an earlier run would make bind fail.
  unlink(path);
  // Without a bound socket the adapter still opens, only with no outside control.
  if (bind(g_controlSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(g_controlSocket);
    g_controlSocket = -1;
    return;
  }
  // Receives give up after 200 ms; without this an idle loop would block and never reread the run
  // flag.
  timeval tv{0, 200000};
  setsockopt(g_controlSocket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  g_controlRun.store(true);
  g_controlThread = std::thread(ControlLoop);
}

void StopControl() {
  // A loop ended by "quit-control" leaves a finished thread that still has to be joined.
  if (g_controlThread.joinable()) {
    g_controlRun.store(false);
    g_controlThread.join();
  }
  if (g_controlSocket >= 0) close(g_controlSocket);
  g_controlSocket = -1;
  if (const char* path = std::getenv("HXSIM_CONTROL")) unlink(path);
}

}  // namespace

extern "C" {

// Returns 1 for success and 0 for refusal. For commands 3, 4 and 6 the argument is the register
// number; the pointer is an address when reading but the value itself when writing.
int32_t HxIpSysCall(int32_t command, intptr_t argument, intptr_t pointer) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  switch (command) {
    case 0: {
      if (!argument || !pointer) return 0;
      // Read at each open, so the variable overrides an identity set through HxSimSetIdentity.
      if (const char* id = std::getenv("HXSIM_IDENTITY")) g_identity = std::atoi(id);
      *reinterpret_cast<int32_t*>(pointer) = g_identity;
      // A repeated open reports the identity again but starts no second log or control thread.
      if (!g_open) {
        g_open = true;
        if (const char* log = std::getenv("HXSIM_LOG")) g_log = std::fopen(log, "a");
        StartControl();
      }
      return 1;
    }
    case 1:
      if (g_open) {
        StopControl();
        if (g_log) std::fclose(g_log);
        g_log = nullptr;
        g_open = false;
      }
      return 1;
    case 2: {
      auto* r = reinterpret_cast<BridgeRequest*>(pointer);
      // Just one byte of one register is transferred per request.
      if (!r || r->kind != 4 || r->count != 1 || r->count2 != 1 || !r->data || r->reg > 255) return 0;
      auto* data = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(r->data));
      if (r->read == 1) {
        *data = g_bridge[r->reg];
        return 1;
      }
      if (r->read != 0 || r->writeMark != 0x55) return 0;
      if (!Record('B', r->reg, *data)) return 0;
      g_bridge[r->reg] = *data;
      return 1;
    }
    case 3:
      if (argument < 0 || argument > 255 || !pointer) return 0;
      *reinterpret_cast<uint8_t*>(pointer) = g_direct[argument];
      return 1;
    case 4: {
      if (argument < 0 || argument > 255) return 0;
      uint8_t value = static_cast<uint8_t>(pointer);
      if (!Record('D', static_cast<int>(argument), value)) return 0;
      // If register 19 holds 0x05, writing 0x01 leaves 0x04, while the write list shows the 0x01
      // as sent.
      if (argument == 19 || argument == 20)
        g_direct[argument] &= static_cast<uint8_t>(~value);  // writing ones clears interrupts
      else
        g_direct[argument] = value;
      // The phone cannot change the hook bit: whatever it wrote there is replaced by the real
      // state.
      if (argument == 68) UpdateHookBit();
      return 1;
    }
    case 6:
      if (argument < 0 || argument > 255) return 0;
      // Cut to 16 bits: 0x12345 is recorded and stored as 0x2345.
      if (!Record('I', static_cast<int>(argument), static_cast<uint16_t>(pointer))) return 0;
      g_indirect[argument] = static_cast<uint16_t>(pointer);
      return 1;
    default:
      return 0;
  }
}

// The test's side.
void HxSimReset() {
  // Leaves an open adapter open, with its log and control thread running.
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  std::memset(g_direct, 0, sizeof g_direct);
  std::memset(g_indirect, 0, sizeof g_indirect);
  std::memset(g_bridge, 0, sizeof g_bridge);
  g_writes.clear();
  g_identity = 33564;
  g_offHook = false;
  g_failAfter = -1;
}
void HxSimSetIdentity(int identity) { g_identity = identity; }
void HxSimSetHook(int offHook) { SetHook(offHook != 0); }
void HxSimPressKey(int chipCode) { PressKey(chipCode); }
void HxSimResetChip() { ResetChip(); }
// Zero refuses the very next write; a negative count turns failing off.
void HxSimFailWritesAfter(int writes) { g_failAfter = writes; }
// Bypasses Record, so the preset does not appear among the phone's writes. Register numbers wrap
// at 256.
void HxSimSetBridge(int reg, int value) { g_bridge[reg & 255] = static_cast<uint8_t>(value); }
int HxSimDirect(int reg) { return g_direct[reg & 255]; }
int HxSimWriteCount() {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  return static_cast<int>(g_writes.size());
}
int HxSimGetWrite(int index, char* kind, int* reg, int* value) {
  std::lock_guard<std::recursive_mutex> lk(g_lock);
  // Here 0 means success and -1 a bad index, unlike HxIpSysCall; on -1 the outputs are left
  // untouched.
  if (index < 0 || index >= static_cast<int>(g_writes.size())) return -1;
  *kind = g_writes[index].kind;
  *reg = g_writes[index].reg;
  *value = g_writes[index].value;
  return 0;
}

}  // extern "C"
