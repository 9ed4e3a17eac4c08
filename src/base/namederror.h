#pragma once
#include "base/error.h"

#include <string>

namespace ruko {

// Raises `error` again naming the file it is about ("NAME:message"), unless it already starts so:
// a reader deep inside knows its bytes but not whose they are.
[[noreturn]] void RaiseNamedError(const std::string& fileCp932, const ERukoError& error);

} // namespace ruko
