/*
 * Registers the fire, wave and particle classes through RegisterComponentKind, each under its
 * effect type code, with MakeComponent as the maker.
 */
#include "components/effects.h"

#include "components/componentkind.h"
#include "components/fire.h"
#include "components/particle.h"
#include "components/wave.h"

namespace ruko {

void RegisterEffectKinds()
{
    RegisterComponentKind(LT_FIRE, MakeComponent<TRukoFire>);
    RegisterComponentKind(LT_WAVE, MakeComponent<TRukoWave>);
    RegisterComponentKind(LT_PARTICLE, MakeComponent<TRukoParticle>);
}

} // namespace ruko
