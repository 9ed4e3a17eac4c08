#pragma once
// The effect components: fire and wave.

namespace ruko {

// Registers the fire and wave kinds (one call at start-up).
void RegisterEffectKinds();

} // namespace ruko
