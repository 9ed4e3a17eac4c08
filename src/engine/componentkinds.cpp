/*
 * Fills one kinds table by calling each family's registration function in the order of the
 * Families array.
 */
#include "engine/componentkinds.h"

#include "cinema/cinema.h"

namespace ruko {

namespace {

using TRegisterKinds = void (*)(TComponentKinds&);

constexpr TRegisterKinds Families[] = {
    RegisterCoreKinds,  RegisterPictureKinds, RegisterTextKinds,   RegisterControlKinds,
    RegisterMediaKinds, RegisterEffectKinds,  RegisterCinemaKinds,
};

} // namespace

void RegisterComponentKinds(TComponentKinds& kinds)
{
    for (TRegisterKinds family : Families)
        family(kinds);
}

} // namespace ruko
