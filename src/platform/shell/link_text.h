// What a sip: or tel: link the desktop opens the phone with becomes in its number box.
#pragma once
#include <string>

namespace zolu {

// "sip:" and "sips:" links are kept whole (the phone dials addresses); a "tel:" link gives
// its number without the visual separators (- . ( ) and spaces) and without parameters.
// Empty for anything else, for texts with control characters and for numbers with letters.
std::string LinkDialText(const char* link);

}  // namespace zolu
