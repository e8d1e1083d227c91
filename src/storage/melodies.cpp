#include "storage/melodies.h"

namespace zolu {

// "Paej nost no radiātora (skaļš)" and "Atgadījums zem ūdens (kluss)" in code page 1257.
const BuiltInMelody kBuiltInMelodies[kBuiltInMelodyCount] = {
    {"Paej nost no radi\xE2tora (ska\xEF\xF0)", "8C(32),Db,D,Eb,E"},
    {"Atgad\xEEjums zem \xFB" "dens (kluss)", "3C(16),Db,D,Eb,E,P"},
};

}  // namespace zolu
