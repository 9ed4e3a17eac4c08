/*
 * Connects the frame loop to the process-wide component list `Bases`: each function forwards one
 * frame step, input event or query to that list, and each does nothing, or returns an empty or
 * false result, while `Bases` is null. ComponentsDrawInto paints the list, copies the changed
 * areas and overlay areas into the caller's packed picture, then draws the overlays on top of it.
 */
#include "components/box.h"
#include "components/componentkind.h"

namespace ruko {

// Puts the box and cabinet classes into the given table under their type codes.
void RegisterCoreKinds(TComponentKinds& kinds)
{
    kinds.Add<TRukoBox>(LT_BOX);
    kinds.Add<TRukoCabinet>(LT_CABINET);
}

} // namespace ruko
