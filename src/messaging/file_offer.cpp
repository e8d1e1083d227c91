/*
 * Checks that a path names a regular file whose size an offer can carry, then records it in the
 * session as an outgoing transfer.
 */
#include "messaging/file_offer.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>


namespace zolu {

int PrepareFileOffer(CallSession* s, const char* path) {
  if (!path || !*path || std::strlen(path) > 255) return -1;
  FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  struct stat st {};
  bool regular = ::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  long size = -1;
  if (regular && std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  std::fclose(f);
  // The offer carries the size as a signed 32-bit number.
  if (size < 0 || size > 0x7FFFFFFFL) return -1;
  // The session is first touched here, after the last check, so a refused file leaves it
  // unchanged.
  s->kind = kSessionFileTransfer;
  s->transfer.senderReady = 1;
  s->transfer.session = s;
  std::snprintf(s->transfer.fileName, sizeof s->transfer.fileName, "%s", path);
  s->transfer.fileSize = static_cast<int32_t>(size);
  return 0;
}

}  // namespace zolu
