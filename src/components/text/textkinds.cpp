/*
 * Registers the five text component kinds (label, CG label, message, edit and memo), each under
 * its own LT_ id in the given kinds table.
 */
#include "components/cglabel.h"
#include "components/componentkind.h"
#include "components/label.h"
#include "components/message.h"
#include "components/textbox.h"

namespace ruko {

void RegisterTextKinds(TComponentKinds& kinds)
{
    kinds.Add<TRukoLabel>(LT_LABEL);
    kinds.Add<TRukoCGLabel>(LT_CGLABEL);
    kinds.Add<TRukoMes>(LT_MES);
    kinds.Add<TRukoEdit>(LT_EDIT);
    kinds.Add<TRukoMemo>(LT_MEMO);
}

} // namespace ruko
