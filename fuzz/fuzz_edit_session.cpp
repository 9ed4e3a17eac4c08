// Edit sessions: random keys, typed text, compositions with wild cursors and lengths, clicks,
// drags, pastes and resizes on an edit and a memo. The caret and the selection stay on character
// starts, typed text never passes the caps, and drawing never reads outside a surface.
#include "base/text.h"
#include "components/baselist.h"
#include "components/componentkind.h"
#include "components/textbox.h"
#include "params/param.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Keeps what the boxes copy and gives it back on paste; setting the text always succeeds.
struct TClipboardHost final : ruko::TComponentHost
{
    std::string Text;
    std::optional<std::string> ClipboardText() override { return Text; }
    bool SetClipboardText(const std::string& utf8) override
    {
        Text = utf8;
        return true;
    }
};

// Reads commands from the input. Past the end, Byte yields 0, so a command cut short still runs
// with zeros and the loop then stops.
struct TReader
{
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool More() const { return pos < size; }
    uint8_t Byte() { return pos < size ? data[pos++] : 0; }
    int32_t Int()
    {
        // Four bytes, little-endian.
        return int32_t(uint32_t(Byte()) | uint32_t(Byte()) << 8 | uint32_t(Byte()) << 16 |
                       uint32_t(Byte()) << 24);
    }
    std::string Text()
    {
        // A length byte, then that many bytes, clipped to what remains. pos never passes size, so
        // the subtraction cannot wrap.
        const size_t n = std::min<size_t>(Byte(), size - pos);
        std::string s(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
        return s;
    }
};

// Steps through the text a character at a time, treating CR LF as one. Only an exact landing on
// pos passes: in "a\r\n", 0, 1 and 3 pass while 2 fails.
bool OnCharacterStart(const std::string& text, size_t pos)
{
    if (pos > text.size()) return false;
    size_t p = 0;
    while (p < pos)
        p += (text[p] == '\r' && p + 1 < text.size() && text[p + 1] == '\n') ? 2 : ruko::CharLength(text, p);
    return p == pos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ruko;
    // Registration happens once for the whole run.
    static const bool ready = (RegisterTextKinds(ComponentKinds()), true);
    (void)ready;
    // A platform clipboard that lasts across inputs, as the player's does.
    static TClipboardHost host;
    // A fresh list for each input; only the clipboard carries over.
    TRukoBaseList list(nullptr, &host);
    list.SetSize(96, 64);
    TRukoTextBox* boxes[2];
    for (int i = 0; i < 2; ++i) {
        boxes[i] = list.CreateComponent(i ? LT_MEMO : LT_EDIT)->AsControl()->AsTextBox();
        boxes[i]->SetName(i ? "memo" : "edit");
        boxes[i]->FontHeight = 8;
        boxes[i]->SetBounds(4, 4 + 30 * i, 80, 26);
        boxes[i]->SetVisible(true);
    }
    list.InputStep(15);
    TReader in{data, size};
    // SetText may go past MaxLength, so each box's cap is the larger of MaxLength and its last set
    // text; index 0 is the edit, 1 the memo.
    size_t scriptText[2] = {0, 0};
    while (in.More()) {
        // One byte picks the box and the next picks the action; 11 falls to the default.
        TRukoTextBox& box = *boxes[in.Byte() & 1];
        switch (in.Byte() % 12) {
        case 0:
            list.SetFocus(&box);
            break;
        case 1: {
            const int key = in.Byte();
            list.Key(key, true);
            if (in.Byte() & 1) list.Key(key, false);
            break;
        }
        case 2:
            list.TypeText(in.Text());
            break;
        case 3: {
            const std::string text = in.Text();
            list.Compose(text, in.Int(), in.Int());
            break;
        }
        case 4:
            list.MouseDown(true, in.Byte(), in.Byte());
            list.InputStep(15);
            break;
        case 5:
            // Subtracting 16 lets the pointer leave the list at the top and left.
            list.MouseMoveTo(in.Byte() - 16, in.Byte() - 16);
            list.InputStep(int32_t(in.Byte()));
            break;
        case 6:
            list.MouseUp(in.Byte(), in.Byte());
            list.InputStep(15);
            break;
        case 7:
            host.Text = in.Text();
            break;
        case 8:
            // The sizes may be zero.
            box.SetBounds(in.Byte() % 100, in.Byte() % 70, in.Byte() % 120, in.Byte() % 90);
            list.InputStep(15);
            break;
        case 9: {
            const std::string text = in.Text();
            box.SetText(text);
            // Indexed by whether the box is the memo.
            scriptText[&box == boxes[1]] = text.size();
            break;
        }
        case 10: {
            auto value = CreateParamByType(ptInt);
            value->SetInt(in.Int());
            box.SetProperty(PR_FONTHEIGHT, *value);
            value->SetInt(in.Byte() % 3);
            box.SetProperty(PR_HALIGN, *value);
            break;
        }
        default:
            list.Wheel(in.Byte() & 1);
            list.InputStep(int32_t(in.Byte()));
            list.Step();
            list.GetActiveBase().MarkAllDirty();
            list.Paint();
            break;
        }
        // Both boxes are checked after every command, not only the one just used.
        for (int i = 0; i < 2; ++i) {
            const TRukoTextBox& b = *boxes[i];
            if (!OnCharacterStart(b.Text(), b.Caret()) || !OnCharacterStart(b.Text(), b.Anchor()))
                std::abort();
            if (b.Text().size() > std::max(b.MaxLength, scriptText[i])) std::abort();
        }
    }
    return 0;
}
