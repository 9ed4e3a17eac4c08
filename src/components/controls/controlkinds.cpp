/*
 * Adds each control class of the button, slider, scroll bar, gauge, menu and preview menu to the
 * given kinds table under its type code, so that record codes build their class.
 */
#include "components/button.h"
#include "components/componentkind.h"
#include "components/gauge.h"
#include "components/listbox.h"
#include "components/prevmenu.h"
#include "components/slider.h"

namespace ruko {

void RegisterControlKinds(TComponentKinds& kinds)
{
    kinds.Add<TRukoButton>(LT_BUTTON);
    kinds.Add<TRukoSlider>(LT_SLIDER);
    kinds.Add<TRukoScrollbar>(LT_SCROLLBAR);
    kinds.Add<TRukoGauge>(LT_GAUGE);
    kinds.Add<TRukoMenu>(LT_MENU);
    kinds.Add<TRukoPrevMenu>(LT_PREVMENU);
}

} // namespace ruko
