#pragma once
// The Try form of the readers that raise ERukoError on damaged input.
#include "base/error.h"

#include <optional>

namespace ruko {

// Runs `read`, a reader of untrusted bytes that raises on damage: what it returns, or nothing
// when what it read was damaged. For probes whose failure only chooses another way.
template <class TRead> auto TryReading(TRead&& read) -> std::optional<decltype(read())>
{
    try {
        return read();
    } catch (const ERukoError&) {
        return std::nullopt;
    }
}

} // namespace ruko
