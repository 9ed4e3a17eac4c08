/*
 * Maps each of the five media and timing LT_ codes to a MakeComponent factory for its class
 * through RegisterComponentKind.
 */
#include "components/mediakinds.h"

#include "components/componentkind.h"
#include "components/http.h"
#include "components/propmotion.h"
#include "components/sound.h"
#include "components/timer.h"
#include "components/video.h"

namespace ruko {

void RegisterMediaComponentKinds()
{
    RegisterComponentKind(LT_SOUND, MakeComponent<TRukoSound>);
    RegisterComponentKind(LT_VIDEO, MakeComponent<TRukoVideo>);
    RegisterComponentKind(LT_TIMER, MakeComponent<TRukoTimer>);
    RegisterComponentKind(LT_PROPMOTION, MakeComponent<TRukoPropMotion>);
    RegisterComponentKind(LT_HTTP, MakeComponent<TRukoHttp>);
}

} // namespace ruko
