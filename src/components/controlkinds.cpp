/*
 * Registers a factory for the slider, scroll bar, gauge, menu and preview menu type codes in the
 * shared component kind registry, so a type code read later can build its control.
 */
#include "components/controlkinds.h"

#include "components/componentkind.h"
#include "components/gauge.h"
#include "components/listbox.h"
#include "components/prevmenu.h"
#include "components/slider.h"

namespace ruko {

void RegisterControlKinds()
{
    // Each code gets a MakeComponent instance for its own class; two classes that share no code
    // can still sit side by side here.
    RegisterComponentKind(LT_SLIDER, MakeComponent<TRukoSlider>);
    RegisterComponentKind(LT_SCROLLBAR, MakeComponent<TRukoScrollbar>);
    RegisterComponentKind(LT_GAUGE, MakeComponent<TRukoGauge>);
    RegisterComponentKind(LT_MENU, MakeComponent<TRukoMenu>);
    RegisterComponentKind(LT_PREVMENU, MakeComponent<TRukoPrevMenu>);
}

} // namespace ruko
