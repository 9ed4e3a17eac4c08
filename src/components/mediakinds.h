#pragma once
// The kinds of the media and timing components.

namespace ruko {

// Registers the sound, movie, timer, property-motion and download kinds (one call at start-up).
void RegisterMediaComponentKinds();

} // namespace ruko
