#pragma once
// The value and list controls: sliders, scroll bars, gauges, menus and preview menus.

namespace ruko {

// Registers their type codes (see componentkind.h).
void RegisterControlKinds();

} // namespace ruko
