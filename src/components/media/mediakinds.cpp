/*
 * Registers the sound, video, timer, property motion and HTTP download classes with the kinds
 * table under their type codes.
 */
#include "components/componentkind.h"
#include "components/http.h"
#include "components/propmotion.h"
#include "components/sound.h"
#include "components/timer.h"
#include "components/video.h"

namespace ruko {

void RegisterMediaKinds(TComponentKinds& kinds)
{
    kinds.Add<TRukoSound>(LT_SOUND);
    kinds.Add<TRukoVideo>(LT_VIDEO);
    kinds.Add<TRukoTimer>(LT_TIMER);
    kinds.Add<TRukoPropMotion>(LT_PROPMOTION);
    kinds.Add<TRukoHttp>(LT_HTTP);
}

} // namespace ruko
