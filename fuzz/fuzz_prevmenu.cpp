// Preview-menu files in both forms (the record form behind its magic, XML otherwise): any bytes
// read completely or raise; what reads writes back in its own form to a file that reads the
// same; and a menu built from it takes the pointer, clicks, keys and item setters, then steps.
#include "base/error.h"
#include "components/baselist.h"
#include "components/componentkind.h"
#include "components/prevmenu.h"

#include <cstdlib>

using namespace ruko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    bool newer = false;
    TContSelList menu;
    try {
        menu = ReadMenuFile(bytes, newer);
    } catch (const ERukoError&) {
        return 0;
    }
    std::vector<uint8_t> written;
    if (menu.Xml) {
        const std::string xml = WriteMenuXml(menu);
        written.assign(xml.begin(), xml.end());
    } else {
        TKwBigMemoryStream out;
        WriteMenuRecord(out, menu, int(menu.Version));
        written = out.TakeBytes();
    }
    const TContSelList again = ReadMenuFile(written, newer);
    if (again.Buttons.size() != menu.Buttons.size() || again.Width != menu.Width ||
        again.Version != menu.Version)
        std::abort();
    for (size_t i = 0; i < menu.Buttons.size(); ++i)
        if (again.Buttons[i].Files != menu.Buttons[i].Files ||
            again.Buttons[i].Group != menu.Buttons[i].Group)
            std::abort();

    // Only the first buttons: the component work grows with their number, not its variety.
    if (menu.Buttons.size() > 8) menu.Buttons.resize(8);
    static const bool kinds = (RegisterControlKinds(ComponentKinds()), true);
    (void)kinds;
    TRukoBaseList list;
    list.SetSize(64, 48);
    auto* m = static_cast<TRukoPrevMenu*>(list.CreateComponent(LT_PREVMENU));
    m->MakeButtons(menu, "dir\\");
    m->OnSelect = m->PlayEndCommand = m->OnMapIn = m->OnMapOut = "x";
    const int32_t count = m->Count();
    for (int32_t i = -1; i <= count; ++i) {
        m->SetHover(i);
        m->Click();
        m->KeyRepeat({39});
        m->KeyRepeat({37});
        m->SetSelected(i, i % 2 == 0);
        m->SetVisible(i, i % 3 != 0);
        m->SetEnabled(i, i % 5 != 0);
        (void)m->GetSelected(i);
        (void)m->RestImage(i);
        list.InputStep(15);
        list.Step();
    }
    m->SetHover(-1);
    list.Step();
    return 0;
}
