/*
 * Registers the cinema component class under LT_CINEMA, so the component kinds can create it.
 */
#include "cinema/cinema.h"
#include "components/componentkind.h"

namespace ruko {

void RegisterCinemaKinds(TComponentKinds& kinds)
{
    kinds.Add<TRukoCinema>(LT_CINEMA);
}

} // namespace ruko
