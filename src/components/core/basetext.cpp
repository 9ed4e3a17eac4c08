// The component list's side of the text boxes: which box takes the keys and the typed text, the
// per-frame decision of which boxes are shown, and what the platform's text input should be.
#include "base/text.h"
#include "components/baselist.h"
#include "components/textinput.h"

namespace ruko {

namespace {

constexpr int VkShift = 16, VkControl = 17;

// Counts the characters of `utf8` before `cursor` scalars that survive the conversion.
int32_t KeptBefore(const std::string& utf8, int32_t cursor)
{
    if (cursor <= 0) return cursor;
    size_t pos = 0;
    for (int32_t k = 0; k < cursor && pos < utf8.size(); ++k)
        pos += std::max<size_t>(Utf8ScalarLength(utf8, pos), 1);
    return int32_t(CharCount(Utf8ToCp932Dropping(std::string_view(utf8).substr(0, pos))));
}

} // namespace

TTextInput* TRukoBaseList::KeyBox() const
{
    TRukoControl* focused = Focused();
    TTextInput* box = focused ? focused->AsTextInput() : nullptr;
    return box && box->TakesKeys() ? box : nullptr;
}

void TRukoBaseList::Key(int code, bool down)
{
    if (!InKeyRange(code)) return;
    TTextInput* box = KeyBox();
    if (!box || (!down && !boxKeyHeld_[code])) {
        // A key released here went down before the box took over: the title saw it go down.
        SetKeyState(code, down);
        if (down) SetKeyPressed(code, true);
        if (!down && box) box->Key(code, false, false, false);
        return;
    }
    boxKeyHeld_[code] = down;
    box->Key(code, down, ModifierHeld(VkShift), ModifierHeld(VkControl));
}

void TRukoBaseList::TypeText(const std::string& utf8)
{
    if (TTextInput* box = KeyBox()) box->TypeText(Utf8ToCp932Dropping(utf8));
}

void TRukoBaseList::Compose(const std::string& utf8, int32_t cursor, int32_t length)
{
    TTextInput* box = KeyBox();
    if (!box) return;
    // Start and length count the scalars the input method sent; dropped ones no longer count.
    const int32_t start = KeptBefore(utf8, cursor);
    const int32_t end =
        length < 0 ? -1 : KeptBefore(utf8, int32_t(std::min<int64_t>(int64_t{cursor} + length, INT32_MAX)));
    box->SetComposition(Utf8ToCp932Dropping(utf8), start, end < 0 ? -1 : end - start);
}

bool TRukoBaseList::TextInputWanted(TRect& caret) const
{
    TTextInput* box = KeyBox();
    if (!box || !box->WantsTextInput()) return false;
    caret = box->CaretRect();
    return true;
}

void TRukoBaseList::SyncTextBoxes()
{
    std::vector<TComponentHandle> boxes;
    for (TRukoObject* obj : items_)
        if (TRukoControl* c = obj->AsControl(); c && c->AsTextInput()) boxes.push_back(obj->Handle);
    for (TComponentHandle h : boxes)
        if (TRukoObject* obj = Resolve(h)) obj->AsControl()->AsTextInput()->SyncBox();
    // Keys held for a box that no longer takes them are let go.
    if (!KeyBox()) boxKeyHeld_.fill(0);
}

} // namespace ruko
