/*
 * Finds a method's name by comparing the whole value with each table entry, so several bits
 * combined match nothing.
 */
#include "sip/method_names.h"

#include "engine/sip_message.h"

namespace zolu {

namespace {

struct MethodEntry {
  int bit;
  const char* name;
  int length;
};

// Lengths leave out the NUL and are written by hand; a changed name needs its length changed too.
constexpr MethodEntry kMethods[] = {
    {kInvite, "INVITE", 6},   {kBye, "BYE", 3},           {kAck, "ACK", 3},         {kCancel, "CANCEL", 6},
    {kMessage, "MESSAGE", 7}, {kInfo, "INFO", 4},         {kRegister, "REGISTER", 8}, {kOptions, "OPTIONS", 7},
    {kRefer, "REFER", 5},     {kNotify, "NOTIFY", 6},
};

}  // namespace

const char* RequestMethodName(int method, int* length) {
  for (const MethodEntry& m : kMethods) {
    if (m.bit != method) continue;
    if (length) *length = m.length;
    return m.name;
  }
  if (length) *length = 0;
  return nullptr;
}

}  // namespace zolu
