// The names of the request methods the phone writes, by method bit.
#pragma once

namespace zolu {

// The name for a method bit (INVITE, BYE, ACK, CANCEL, MESSAGE, INFO, REGISTER,
// OPTIONS, REFER, NOTIFY) and its length, or nullptr for any other value.
const char* RequestMethodName(int method, int* length);

}  // namespace zolu
