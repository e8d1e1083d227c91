// Any MESSAGE request the phone can receive: the record built from it keeps
// every text inside its field and the datagram; merging it into a stored
// conversation and matching it against windows stays inside the records.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "messaging/conversation.h"
#include "messaging/conversation_match.h"
#include "sip/im_receive.h"
#include "sip/sip_parser.h"

namespace {

using namespace zolu;

// The length must leave room for the terminator, and the bounded scan must stop exactly there. An
// unterminated field gives the full array size and a NUL inside the text gives less, so both
// abort.
void CheckText(const RecordText& t) {
  if (t.length >= sizeof t.text) std::abort();
  if (strnlen(t.text, sizeof t.text) != t.length) std::abort();
}

void CheckRecord(const ConversationRecord& r, const SipMessage& m) {
  for (const RecordText* t : {&r.callId, &r.peerUri, &r.peerName, &r.contactUri}) CheckText(*t);
  // The record's message text is borrowed from the raw datagram, not copied, so its whole span
  // must lie in m.raw and the record is good only while that message stays unchanged. A null text
  // must come with length zero.
  if (r.text) {
    const char* raw = m.raw;
    if (r.text < raw || r.text + r.textLength > raw + sizeof m.raw) std::abort();
  } else if (r.textLength != 0) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > static_cast<size_t>(kMaxSipDatagram) + 1) return 0;
  const uint8_t pick = data[0];
  ++data;
  --size;
  static SipMessage* m = new SipMessage();
  // The message is reused for each input, so it is zeroed to keep one run from leaking into the
  // next.
  std::memset(static_cast<void*>(m), 0, sizeof *m);
  LoadSipDatagram(m, reinterpret_cast<const char*>(data), static_cast<int>(size), 0x0100007f, 0xC413);
  if (ParseSipMessage(m) < 0 || !(m->kind & kSipRequest)) return 0;
  HasEncodingMarker(m);
  static ConversationRecord* delivered = new ConversationRecord();
  std::memset(static_cast<void*>(delivered), 0, sizeof *delivered);
  BuildReceivedRecord(m, delivered);
  CheckRecord(*delivered, *m);

  // A conversation that window 1 opened for a target, merged with what came.
  static ConversationRecord* stored = new ConversationRecord();
  std::memset(static_cast<void*>(stored), 0, sizeof *stored);
  static const char* const kTargets[] = {"bob", "bob@127.0.0.1", "sip:bob@127.0.0.1:5062", "dc:127.0.0.1:5062",
                                         "alice@zolu.test", ""};
  const char* target = kTargets[pick % 6];
  if (pick & 0x80) SetRecordText(stored->peerUri, delivered->peerUri.text, static_cast<int>(delivered->peerUri.length));
  if (pick & 0x40) SetRecordText(stored->callId, delivered->callId.text, static_cast<int>(delivered->callId.length));
  // A non-null handle that is no object's address; it can be compared but not dereferenced.
  void* window = reinterpret_cast<void*>(uintptr_t{1});
  RecordMatches(*stored, window, *delivered, target, static_cast<int>(std::strlen(target)));
  TargetNamesPeer(target, static_cast<int>(std::strlen(target)), delivered->peerUri);
  MergeOutcome outcome = MergeReceivedRecord(*stored, *delivered);
  if (outcome.titleChanged && !outcome.titleText) std::abort();
  // The merge writes into the stored record, so its fields are checked again afterwards.
  for (const RecordText* t : {&stored->callId, &stored->peerUri, &stored->peerName, &stored->contactUri}) CheckText(*t);
  return 0;
}
