/*
 * Fills a record's fixed-size text field, keeping text and length in step.
 */
#include "messaging/conversation.h"

#include <cstring>

namespace zolu {

void SetRecordText(RecordText& field, const char* text, int length) {
  // 127 bytes still fit with the terminator; longer text is dropped whole.
  if (!text || length <= 0 || length >= static_cast<int>(sizeof field.text)) {
    field.text[0] = 0;
    field.length = 0;
    return;
  }
  std::memcpy(field.text, text, static_cast<size_t>(length));
  field.text[length] = 0;
  field.length = static_cast<uint32_t>(length);
}

}  // namespace zolu
