/*
 * Registers the three picture component classes with their type codes.
 */
#include "components/componentkind.h"
#include "components/images.h"
#include "components/mapimage.h"
#include "components/tile.h"

namespace ruko {

void RegisterPictureKinds(TComponentKinds& kinds)
{
    kinds.Add<TRukoImages>(LT_IMAGES);
    kinds.Add<TRukoTile>(LT_TILE);
    kinds.Add<TRukoMapImage>(LT_MAPIMG);
}

} // namespace ruko
