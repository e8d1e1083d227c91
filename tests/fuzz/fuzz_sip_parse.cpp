// Any datagram the SIP socket can deliver must parse without touching memory
// outside the message record and leave every slice inside its raw buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sip/request_check.h"
#include "sip/sip_parser.h"
#include "support/sip_message_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zolu;
  // On the heap so that the sanitizer's red zones sit right at the record's ends.
  static SipMessage* message = new SipMessage();
  if (size > static_cast<size_t>(kMaxSipDatagram)) size = kMaxSipDatagram;
  memset(static_cast<void*>(message), 0, sizeof *message);
  LoadSipDatagram(message, reinterpret_cast<const char*>(data), static_cast<int>(size), 0x0100007f, 0xC413);
  int result = ParseSipMessage(message);
  if (result != 0 && result != -1) abort();
  if (test::SliceCheck(*message).Outside(*message) != 0) abort();
  // The front door's verdict reads only what the parse left.
  switch (CheckReceived(*message)) {
    case -1: case 0: case 400: case 406: case 415: case 416: case 420: case 501: case 505: break;
    default: abort();
  }
  // A second parse of the same text must give the same result (the receiver
  // re-parses the copy a session keeps).
  if (ParseSipMessage(message) != result) abort();
  return 0;
}
