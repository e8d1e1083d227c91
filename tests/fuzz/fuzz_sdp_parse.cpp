// Any bytes as a received SDP body: the parser must stay inside the text, keep
// every slice inside it, and our answer to whatever it parsed must stay inside
// the composer's room.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/phone_engine.h"
#include "media/sdp.h"

using namespace zolu;

namespace {

void Inside(const SdpSlice& s, const char* text, size_t size) {
  if (s.text == nullptr) {
    if (s.length != 0) std::abort();
    return;
  }
  if (s.text < text || s.length < 0 || s.text + s.length > text + size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    for (int p : {3, 120, 0, 8, 13, 101}) CodecListAppend(engine.codecList, p);
    engine.netFlags = kNetReceiveStarted;
    return true;
  }();
  (void)ready;
  if (size > static_cast<size_t>(kSdpTextArea)) return 0;

  // Exactly body and terminator, so that any read past them is caught.
  const size_t total = size + kSipTerminatorLength;
  std::unique_ptr<char[]> text(new char[total]);
  if (StoreSdpText(text.get(), static_cast<int>(total), reinterpret_cast<const char*>(data), static_cast<int>(size)) < 0)
    std::abort();

  static CallSession session;
  std::memset(&session, 0, sizeof session);
  SdpInfo& r = session.sdp;
  int result = ParseSdp(&r, text.get());
  if (result == 0 && !r.complete) std::abort();
  if (r.codecCount < 0 || r.codecCount > kSdpMaxCodecs) std::abort();
  for (const SdpSlice* s : {&r.origin.user, &r.origin.address, &r.sessionName, &r.information, &r.uri, &r.email,
                            &r.phone, &r.key, &r.repeat, &r.zone, &r.connection.line, &r.connection.address,
                            &r.media.kindText, &r.media.transport, &r.ssrcName})
    Inside(*s, text.get(), total);
  for (int i = 0; i < kSdpCodecSlots; ++i) Inside(r.codecs[i].encodingName, text.get(), total);
  if (r.media.port > 65535) std::abort();

  session.rtpPort = 16384;
  session.localAddress = Slice{9, "127.0.0.1"};
  session.kind = size > 0 && (data[0] & 1) ? kSessionFileTransfer : kSessionCall;
  char out[kSdpComposeCapacity];
  int length = ComposeSdp(&session, 0, out);
  if (length < 0 || length >= kSdpComposeCapacity || std::strlen(out) != static_cast<size_t>(length)) std::abort();
  SelectSendPayload(&session, &r);
  return 0;
}
