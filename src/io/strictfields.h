#pragma once
// Field readers for records that never held what the shared readers let pass.
#include "io/fields.h"

#include <string>

namespace ruko {

// ReadStr for records whose writers never gave a negative length: one is damage.
inline std::string ReadStrStrict(TKwBigStream& s)
{
    const int64_t at = s.GetPosition();
    if (ReadInt(s) < 0) RaiseDamaged();
    s.SetPosition(at);
    return ReadStr(s);
}

} // namespace ruko
