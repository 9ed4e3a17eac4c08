/*
 * Adds the images, tile, button and map-image kinds to the given TComponentKinds, each under its
 * LT_ code.
 */
#include "components/button.h"
#include "components/componentkind.h"
#include "components/images.h"
#include "components/mapimage.h"
#include "components/tile.h"

namespace ruko {

void RegisterPictureKinds(TComponentKinds& kinds)
{
    kinds.Add<TRukoImages>(LT_IMAGES);
    kinds.Add<TRukoTile>(LT_TILE);
    kinds.Add<TRukoButton>(LT_BUTTON);
    kinds.Add<TRukoMapImage>(LT_MAPIMG);
}

} // namespace ruko
