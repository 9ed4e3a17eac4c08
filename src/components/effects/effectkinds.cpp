/*
 * Adds the fire, wave and particle classes to the given table under their type codes.
 */
#include "components/componentkind.h"
#include "components/fire.h"
#include "components/particle.h"
#include "components/wave.h"

namespace ruko {

void RegisterEffectKinds(TComponentKinds& kinds)
{
    kinds.Add<TRukoFire>(LT_FIRE);
    kinds.Add<TRukoWave>(LT_WAVE);
    kinds.Add<TRukoParticle>(LT_PARTICLE);
}

} // namespace ruko
