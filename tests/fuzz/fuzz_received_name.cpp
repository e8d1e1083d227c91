// Any i= line of a file offer: the name the session keeps has no folder part
// and fits its field; the file made from it lands in the data folder, never
// under a name the phone keeps there; the bracket rule stays inside its buffer.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/phone_engine.h"
#include "messaging/file_transfer_file.h"
#include "messaging/file_transfer_name.h"
#include "sip/message_handling.h"
#include "sip/sip_parser.h"

namespace {

using namespace zolu;

const std::string& Folder() {
  static std::string folder = [] {
    char pattern[] = "/tmp/zolu-fuzz-names-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    return std::string(pattern) + "/";
  }();
  return folder;
}

// Exactly one entry in the folder, named `name`.
void OnlyEntry(const char* name) {
  DIR* d = ::opendir(Folder().c_str());
  if (!d) std::abort();
  int count = 0;
  while (dirent* e = ::readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    ++count;
    if (std::strcmp(e->d_name, name) != 0) std::abort();
  }
  ::closedir(d);
  if (count != 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 600) return 0;
  const std::string info(reinterpret_cast<const char*>(data), size);
  const std::string sdp = "v=0\r\no=- 0 1234 IN IP4 127.0.0.1\r\ns=A File transfer\r\ni=" + info +
                          "\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=data 40000 udp\r\n";
  const std::string invite =
      "INVITE sip:bob@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5062;branch=z9hG4bK-1\r\n"
      "From: <sip:alice@127.0.0.1:5062>;tag=a1\r\nTo: <sip:bob@127.0.0.1>\r\nCall-ID: f1@test\r\n"
      "CSeq: 1 INVITE\r\nContent-Type: application/sdp\r\nContent-Length: " +
      std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
  static SipMessage* m = new SipMessage();
  std::memset(static_cast<void*>(m), 0, sizeof *m);
  if (LoadSipDatagram(m, invite.data(), static_cast<int>(invite.size()), 0x0100007f, 0xBE13) < 0) return 0;
  if (ParseSipMessage(m) < 0) return 0;
  static CallSession* s = new CallSession();
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  s->inUse = 1;
  engine.sipSocket = -1;  // a refusal is composed, not sent
  if (HandleSdpBody(m, s) < 0 || s->kind != kSessionFileTransfer) return 0;

  const char* name = s->transfer.fileName;
  size_t n = strnlen(name, kTransferNameSize);
  if (n >= static_cast<size_t>(kTransferNameSize) || std::strchr(name, '/') || std::strchr(name, '\\')) std::abort();

  char saved[kTransferNameSize] = "";
  int fd = CreateReceivedFile(Folder().c_str(), name, saved);
  if (fd >= 0) {
    CloseTransferFile(fd);
    if (IsPhoneOwnName(saved) || std::strchr(saved, '/') || !saved[0]) std::abort();
    OnlyEntry(saved);
    RemoveReceivedFile(Folder().c_str(), saved);
  }

  // The names a crowded folder would try after it.
  char a[kTransferNameSize], b[kTransferNameSize];
  std::memcpy(a, name, n + 1);
  for (int i = 0; i < 4; ++i) {
    int k = NextBracketName(a, b, sizeof b);
    if (k < 0) break;
    if (static_cast<size_t>(k) != std::strlen(b) || k >= kTransferNameSize) std::abort();
    std::memcpy(a, b, static_cast<size_t>(k) + 1);
  }
  return 0;
}
