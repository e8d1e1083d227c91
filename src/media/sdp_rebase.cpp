#include "media/sdp.h"

namespace zolu {

namespace {

struct Rebase {
  const char* from;
  const char* end;
  const char* to;

  void Move(const char*& p) const {
    if (p && p >= from && p < end) p = to + (p - from);
  }
  void Move(SdpSlice& s) const { Move(s.text); }
};

}  // namespace

void RebaseSdp(SdpInfo* r, const char* from, int textLength, const char* to) {
  // The end of the text is one past its last byte: an empty slice at the
  // very end belongs to it too.
  Rebase m{from, from + textLength + 1, to};
  for (SdpSlice* s : {&r->origin.user, &r->origin.address, &r->sessionName, &r->information, &r->uri, &r->email,
                      &r->phone, &r->key, &r->repeat, &r->zone, &r->connection.line, &r->connection.address,
                      &r->media.kindText, &r->media.transport, &r->ssrcName})
    m.Move(*s);
  for (SdpCodecEntry& c : r->codecs) {
    m.Move(c.encodingName);
    m.Move(c.mediaKind);
  }
}

}  // namespace zolu
