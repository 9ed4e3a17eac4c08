#pragma once
// The message histories as the built-in functions and system variables see them (by format
// name, through TextHistoryFormats; none while it is not there).
#include "engine/builtins.h"

namespace ruko {

TBuiltinHistory& HistoryLink();

} // namespace ruko
