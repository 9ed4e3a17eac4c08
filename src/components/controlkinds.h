#pragma once
// The value and list controls: sliders, scroll bars, gauges and menus.

namespace ruko {

// Registers their type codes (see componentkind.h).
void RegisterControlKinds();

} // namespace ruko
