#pragma once
// The effect components: fire, wave and particle emitter.

namespace ruko {

// Registers the fire, wave and particle kinds (one call at start-up).
void RegisterEffectKinds();

} // namespace ruko
