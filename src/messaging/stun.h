// The start-up NAT test: RFC 3489 Binding Requests from the SIP socket classify
// the NAT in engine.netFlags and leave the public address in appConfig.natip.
#pragma once
#include <cstdint>

#include "messaging/stun_wire.h"

namespace zolu {

constexpr uint16_t kStunPort = 3478;
constexpr int kStunSteps = 15;
constexpr uint32_t kStunDeadlineMs = 400;

// Phase word bits of the test.
enum StunPhase : uint32_t {
  kStunAwaiting = 0x01,
  kStunTestOne = 0x02,
  kStunTestOnePrime = 0x04,  // test I again, sent to the server's other address
  kStunTestTwo = 0x08,
};

// The one test record, shared by the driver and the receiver thread.
struct StunTest {
  uint8_t request[kStunRequestCapacity];
  uint32_t attributeLength;
  uint32_t changeIp;
  uint32_t changePort;
  uint32_t done;
  uint32_t phase;
  uint32_t firstIp;  // network order, 0 = none yet
  uint16_t firstPort;
  uint32_t secondIp;
  uint16_t secondPort;
  int triesLeft;
  uint32_t deadline;  // tick count, 0 = none
  uint32_t changedIp;
  uint16_t changedPort;
  uint32_t destinationIp;  // of the last request
  uint16_t destinationPort;
  uint32_t serverIp;
  uint16_t serverPort;
};

// Runs the test against serverIp (network order) at the STUN port on
// engine.sipSocket and returns when it has ended (at most kStunSteps polling
// steps). The SIP receive thread must not be reading the socket yet.
void RunStunTest(uint32_t serverIp);
void RunStunTestAt(uint32_t serverIp, uint16_t port);

// The test's parts, which RunStunTestAt puts together with a receiver thread
// (the fuzz target drives them one by one): the record reset and test I sent;
// one datagram read from the SIP socket; one polling step of the driver (false
// once the test has ended); the end of the run.
void BeginStunTest(uint32_t serverIp, uint16_t port);
void HandleStunDatagram(const uint8_t* data, int length, uint32_t ip, uint16_t port);
bool StunDriverStep();
void EndStunTest();

// A copy of the record as the last run left it.
StunTest LastStunTest();

// The driver's sleep; tests replace it (together with the tick source) so the
// unanswered cases need not wait seconds. nullptr restores SleepMs.
using StunSleep = void (*)(uint32_t ms);
void SetStunSleep(StunSleep sleep);

}  // namespace zolu
