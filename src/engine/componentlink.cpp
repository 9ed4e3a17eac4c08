/*
 * Gives scripts access to components by name through the global base list Bases. Item queries and
 * changes go to a handler registered for the component's type, and ItemNumber first resolves an
 * item given as a number, a numeric string or an item text. ComponentLink builds the single link
 * on first use and registers the menu, preview-menu and text-box handlers. Dither, sound, focus,
 * click flags, listing, coordinate conversion and creating or deleting components go straight to
 * Bases and the picture cache.
 */
#include "engine/componentlink.h"

#include "base/debugreport.h"
#include "base/numtext.h"
#include "base/text.h"
#include "components/baselist.h"
#include "components/images.h"
#include "components/listbox.h"
#include "components/prevmenu.h"
#include "graphics/bromcache.h"

#include <algorithm>

namespace ruko {

namespace {

// A component scripts can name: found by name and not waiting for deletion.
TRukoObject* FindQuietly(const std::string& name)
{
    // Null when there is no base list or the name is empty.
    if (!Bases || name.empty()) return nullptr;
    return Bases->FindComponent(name);
}

// The same for a script that means the component to be there: --debug reports a name nothing has.
TRukoObject* Find(const std::string& name)
{
    TRukoObject* obj = FindQuietly(name);
    // Reports only when the lookup could have succeeded, that is, with a base list and a non-empty
    // name.
    if (!obj && Bases && !name.empty() && DebugReporting())
        DebugReport("no component named \"" + Cp932ToUtf8(name) + "\"");
    return obj;
}

TRukoControl* FindControl(const std::string& name)
{
    TRukoObject* obj = Find(name);
    return obj ? obj->AsControl() : nullptr;
}

bool IsListed(const TRukoObject* obj, int32_t kind)
{
    // Kind 0 matches every component type.
    return kind == 0 || obj->GetCompoType() == kind;
}

// Appends the names of the components whose parent is `parent` (every item for none); with
// `recursive` the scan descends into each one found and adds only names not listed yet.
void ListNames(std::vector<std::string>& names, int32_t kind, bool recursive, const TRukoControl* parent)
{
    // Copied: the scan only reads, but the names it collects must not follow later changes.
    const std::vector<TRukoObject*> items = Bases->Items();
    for (TRukoObject* obj : items) {
        const TRukoControl* control = obj->AsControl();
        // With a parent, non-controls and controls of other parents are skipped.
        if (parent && (!control || control->Parent != parent)) continue;
        if (Bases->IsPendingDelete(obj)) continue;
        // Duplicates are filtered only when recursive, since only recursion can reach a component
        // twice.
        if (IsListed(obj, kind) &&
            (!recursive || std::find(names.begin(), names.end(), obj->Name) == names.end()))
            names.push_back(obj->Name);
        // Recursion happens only under a parent; with no parent the scan already visits every
        // item.
        if (recursive && parent && control) ListNames(names, kind, true, control);
    }
}

// The items of menus: check marks and texts; a text names an item.
class TMenuItems final : public TComponentItems
{
  public:
    std::optional<bool> GetState(TRukoObject& obj, int32_t i, TItemState state) override
    {
        auto* list = dynamic_cast<TRukoCustomListBox*>(&obj);
        // Only the Check state exists for menus; a type that is not a list box yields nothing.
        if (!list || state != TItemState::Check) return std::nullopt;
        return list->GetCheck(i);
    }
    bool SetState(TRukoObject& obj, int32_t i, TItemState state, bool value) override
    {
        auto* list = dynamic_cast<TRukoCustomListBox*>(&obj);
        // An index outside 0..Count-1 is refused before the check is written.
        if (!list || state != TItemState::Check || i < 0 || i >= list->Count()) return false;
        list->SetCheck(i, value);
        return true;
    }
    std::optional<std::string> Text(TRukoObject& obj, int32_t i) override
    {
        auto* list = dynamic_cast<TRukoCustomListBox*>(&obj);
        if (!list) return std::nullopt;
        return list->GetItemText(i);
    }
    int32_t IndexOfText(TRukoObject& obj, const std::string& text) override
    {
        auto* list = dynamic_cast<TRukoCustomListBox*>(&obj);
        return list ? list->IndexOfItem(text) : -1;
    }
};

// The buttons of preview menus: enabled, visible and selected states, groups and names; a name
// names a button.
class TPrevMenuItems final : public TComponentItems
{
  public:
    std::optional<bool> GetState(TRukoObject& obj, int32_t i, TItemState state) override
    {
        auto* menu = dynamic_cast<TRukoPrevMenu*>(&obj);
        if (!menu) return std::nullopt;
        switch (state) {
        case TItemState::Enabled:
            return menu->GetEnabled(i);
        case TItemState::Visible:
            return menu->GetVisible(i);
        case TItemState::Selected:
            return menu->GetSelected(i);
        // Preview menus have no check marks, so Check yields nothing.
        case TItemState::Check:
            break;
        }
        return std::nullopt;
    }
    bool SetState(TRukoObject& obj, int32_t i, TItemState state, bool value) override
    {
        auto* menu = dynamic_cast<TRukoPrevMenu*>(&obj);
        if (!menu || i < 0 || i >= menu->Count()) return false;
        switch (state) {
        case TItemState::Enabled:
            menu->SetEnabled(i, value);
            return true;
        case TItemState::Visible:
            menu->SetVisible(i, value);
            return true;
        case TItemState::Selected:
            menu->SetSelected(i, value);
            return true;
        case TItemState::Check:
            break;
        }
        return false;
    }
    std::optional<int32_t> GroupIndex(TRukoObject& obj, int32_t i) override
    {
        auto* menu = dynamic_cast<TRukoPrevMenu*>(&obj);
        return menu ? std::optional<int32_t>(menu->GetGroupIndex(i)) : std::nullopt;
    }
    std::optional<std::string> Text(TRukoObject& obj, int32_t i) override
    {
        auto* menu = dynamic_cast<TRukoPrevMenu*>(&obj);
        return menu ? std::optional<std::string>(menu->GetItemText(i)) : std::nullopt;
    }
    int32_t IndexOfText(TRukoObject& obj, const std::string& text) override
    {
        auto* menu = dynamic_cast<TRukoPrevMenu*>(&obj);
        return menu ? menu->IndexOfName(text) : -1;
    }
};

// The text boxes: SDL offers no input-method open state, so it reads closed and cannot be set.
class TTextBoxItems final : public TComponentItems
{
  public:
    std::optional<bool> ImeOpened(TRukoObject&) override { return false; }
    bool SetImeOpened(TRukoObject&, bool) override { return false; }
};

} // namespace

TComponentLink& ComponentLink()
{
    // The link lives on the heap and its handlers are function statics, so the registered pointers
    // stay valid. Edit and memo boxes share one handler.
    static TComponentLink& link = []() -> TComponentLink& {
        auto* made = new TComponentLink; // never destroyed
        static TMenuItems menus;
        made->RegisterItems(LT_MENU, &menus);
        static TPrevMenuItems prevMenus;
        made->RegisterItems(LT_PREVMENU, &prevMenus);
        static TTextBoxItems boxes;
        made->RegisterItems(LT_EDIT, &boxes);
        made->RegisterItems(LT_MEMO, &boxes);
        return *made;
    }();
    return link;
}

bool TComponentLink::Dither()
{
    // Dither is on when the cache exists and its option is non-zero.
    return BromMan && BromMan->Option() != 0;
}

void TComponentLink::SetDither(bool on)
{
    if (!BromMan) return;
    // The reload replaces the cached frames the images show; each takes its frame again, as many
    // as the reloaded picture has.
    BromMan->SetOption(on ? 1 : 0);
    // After the reload, every control is told its pictures changed, and both bases are marked for
    // redraw.
    if (!Bases) return;
    for (TRukoObject* obj : Bases->Items())
        if (TRukoControl* control = obj->AsControl()) control->PicturesReloaded();
    Bases->GetBase(0).MarkAllDirty();
    Bases->GetBase(1).MarkAllDirty();
}

void TComponentLink::RegisterItems(uint8_t kind, TComponentItems* items)
{
    // The kind is masked to seven bits, as ItemsOf masks it, so 0x85 and 0x05 share a slot.
    items_[kind & 0x7F] = items;
}

bool TComponentLink::SoundOn()
{
    // With no base list, sound counts as on.
    return !Bases || Bases->SoundOn;
}

void TComponentLink::SetSoundOn(bool on)
{
    if (Bases) Bases->SetSoundOn(on);
}

bool TComponentLink::Exists(const std::string& name)
{
    return FindQuietly(name) != nullptr;
}

bool TComponentLink::InPrimary(const std::string& name)
{
    TRukoObject* obj = FindQuietly(name);
    TRukoControl* control = obj ? obj->AsControl() : nullptr;
    // A control is primary when it sits on the active base and is not in the cabinet.
    return control && control->GetBase() == &Bases->GetActiveBase() && !control->IsInCabinet();
}

bool TComponentLink::InCabinet(const std::string& name)
{
    TRukoObject* obj = FindQuietly(name);
    return obj && obj->IsInCabinet();
}

TComponentItems* TComponentLink::ItemsOf(const std::string& name, TRukoObject*& obj)
{
    obj = Find(name);
    // obj is set even when its type has no handler; the caller then gets null.
    return obj ? items_[obj->GetCompoType() & 0x7F] : nullptr;
}

std::optional<int32_t> TComponentLink::ItemNumber(TComponentItems& items, TRukoObject& obj,
                                                  const TCustomParam& item)
{
    // A non-string item is used as a number directly. A string is parsed first, so "3" means index
    // 3, and only a non-numeric string is looked up by text; a text no item has yields nothing.
    if (item.GetVarType() != ptStr) return item.GetInt();
    std::string text = item.GetStr();
    int32_t number = 0;
    if (TryStrToInt(text, number)) return number;
    int32_t index = items.IndexOfText(obj, text);
    return index >= 0 ? std::optional<int32_t>(index) : std::nullopt;
}

std::optional<bool> TComponentLink::GetItemState(const std::string& name, const TCustomParam& item,
                                                 TItemState state)
{
    TRukoObject* obj = nullptr;
    TComponentItems* items = ItemsOf(name, obj);
    if (!items) return std::nullopt;
    std::optional<int32_t> number = ItemNumber(*items, *obj, item);
    return number ? items->GetState(*obj, *number, state) : std::nullopt;
}

bool TComponentLink::SetItemState(const std::string& name, const TCustomParam& item, TItemState state,
                                  bool value)
{
    TRukoObject* obj = nullptr;
    TComponentItems* items = ItemsOf(name, obj);
    if (!items) return false;
    std::optional<int32_t> number = ItemNumber(*items, *obj, item);
    return number && items->SetState(*obj, *number, state, value);
}

std::optional<int32_t> TComponentLink::GroupIndex(const std::string& name, const TCustomParam& item)
{
    TRukoObject* obj = nullptr;
    TComponentItems* items = ItemsOf(name, obj);
    if (!items) return std::nullopt;
    std::optional<int32_t> number = ItemNumber(*items, *obj, item);
    return number ? items->GroupIndex(*obj, *number) : std::nullopt;
}

std::optional<std::string> TComponentLink::ItemText(const std::string& name, const TCustomParam& item)
{
    TRukoObject* obj = nullptr;
    TComponentItems* items = ItemsOf(name, obj);
    if (!items) return std::nullopt;
    std::optional<int32_t> number = ItemNumber(*items, *obj, item);
    return number ? items->Text(*obj, *number) : std::nullopt;
}

int32_t TComponentLink::IndexOfMenu(const std::string& name, const std::string& text)
{
    TRukoObject* obj = nullptr;
    TComponentItems* items = ItemsOf(name, obj);
    return items ? items->IndexOfText(*obj, text) : -1;
}

std::vector<std::string> TComponentLink::List(int32_t kind, const std::string& parent, bool recursive)
{
    std::vector<std::string> names;
    if (!Bases) return names;
    // "ALL" lists every component. Otherwise the named container is scanned, and an unknown
    // container gives an empty list.
    if (parent == "ALL") {
        ListNames(names, kind, recursive, nullptr);
    } else if (TRukoControl* container = Bases->FindContainer(parent)) {
        ListNames(names, kind, recursive, container);
    }
    return names;
}

std::optional<int32_t> TComponentLink::ToClient(const std::string& name, int32_t value, bool y)
{
    TRukoObject* obj = Find(name);
    if (!obj) return std::nullopt;
    const TRukoControl* control = obj->AsControl();
    // An object that is not a control has no origin, so the value is returned unchanged.
    if (!control) return value;
    int64_t origin = y ? control->GetDrawTop() : control->GetDrawLeft();
    // Computed in 64 bits and then wrapped modulo 2^32: value 100 with origin 30 gives 70.
    return static_cast<int32_t>(static_cast<uint32_t>(int64_t{value} - origin));
}

std::optional<int32_t> TComponentLink::ToScreen(const std::string& name, int32_t value, bool y)
{
    TRukoObject* obj = Find(name);
    if (!obj) return std::nullopt;
    const TRukoControl* control = obj->AsControl();
    if (!control) return value;
    int64_t origin = y ? control->GetDrawTop() : control->GetDrawLeft();
    return static_cast<int32_t>(static_cast<uint32_t>(int64_t{value} + origin));
}

bool TComponentLink::CreateObject(int32_t kind, const std::string& name, const std::string& base)
{
    if (!Bases) return false;
    TRukoObject* obj = Bases->CreateComponent(kind);
    if (!obj) return false;
    // An empty name keeps the name the component was created with.
    if (!name.empty()) obj->SetName(name);
    if (TRukoControl* control = obj->AsControl()) {
        TRukoControl* container = base.empty() ? nullptr : Bases->FindContainer(base);
        // A container that is the control itself, or one that is not found, leaves the parent
        // unchanged; the control is redrawn either way.
        if (container && container != control) control->SetParent(container);
        control->Invalidate();
    }
    return true;
}

bool TComponentLink::DeleteObject(const std::string& name)
{
    TRukoObject* obj = Find(name);
    const TRukoControl* control = obj ? obj->AsControl() : nullptr;
    // Bases cannot be deleted, and an unknown name fails.
    if (!obj || (control && control->IsBase())) return false;
    // As the delete command: the object goes at the end of the frame's update, so a handler
    // running on it finishes first.
    obj->Delete();
    return true;
}

std::optional<bool> TComponentLink::ImeOpened(const std::string& name)
{
    TRukoObject* obj = nullptr;
    TComponentItems* items = ItemsOf(name, obj);
    return items ? items->ImeOpened(*obj) : std::nullopt;
}

bool TComponentLink::SetImeOpened(const std::string& name, bool open)
{
    TRukoObject* obj = nullptr;
    TComponentItems* items = ItemsOf(name, obj);
    return items && items->SetImeOpened(*obj, open);
}

std::string TComponentLink::FocusedName()
{
    TRukoControl* focused = Bases ? Bases->Focused() : nullptr;
    // An empty string when there is no base list or nothing has focus.
    return focused ? focused->Name : std::string();
}

void TComponentLink::Focus(const std::string& name)
{
    TRukoControl* control = FindControl(name);
    // A request to focus a base, an invisible control, a paused control or one without a key
    // handler is ignored.
    if (!control || control->IsBase() || !control->GetVisible() || !control->HandleKey || control->IsPaused())
        return;
    Bases->SetFocus(control);
}

void TComponentLink::SetClickFlag(bool right, bool value)
{
    if (!Bases) return;
    // Sets the left or right click flag on the active base only.
    TRukoBase& base = Bases->GetActiveBase();
    (right ? base.RClick : base.LClick) = value;
}

} // namespace ruko
