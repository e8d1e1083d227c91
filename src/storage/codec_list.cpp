#include "storage/codec_list.h"

namespace zolu {

bool CodecListHas(const LocalCodecList& list, int payload) {
  for (int i = 0; i < list.count && i < kMaxCodecs; ++i)
    if (list.payload[i] == payload) return true;
  return false;
}

int CodecListAppend(LocalCodecList& list, int payload) {
  if (list.count < 0) list.count = 0;
  if (list.count >= kMaxCodecs || CodecListHas(list, payload)) return -1;
  list.payload[list.count++] = payload;
  return 0;
}

}  // namespace zolu
