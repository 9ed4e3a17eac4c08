/*
 * Runs the start window that lists recently played titles and returns the folder to play.
 * TStartWindow keeps the list, the selection, the scroll offset, the focus and any pending press.
 * Its HandleEvent turns keys, clicks and wheel steps into changes of that state and finally into a
 * choice, and Paint draws the state. RunStartWindow polls events each virtual frame until a choice
 * is made, then checks it. A warning box follows, and ClearChoice lets the window go on, when a
 * Play folder is gone, when Choose finds no title or when no folder chooser is on the PATH; Quit,
 * a valid folder or the demo ends the loop.
 */
#include "shell/startwindow.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "archive/hostpath.h"
#include "base/fileio.h"
#include "base/text.h"
#include "graphics/dibsfc.h"
#include "platform/endsignals.h"
#include "platform/hostenv.h"
#include "shell/dialogpaint.h"
#include "shell/framepng.h"
#include "words/fontpixels.h"

namespace ruko {
namespace {

constexpr int FontSize = 12, BannerFontSize = 20;
constexpr int BannerHeight = 56;
constexpr int Margin = 16;
// The list box is 4 pixels taller than its rows, 2 for each sunken border; RowRect and the scroll
// bar are placed inside that inset.
constexpr int ListTop = 112, RowHeight = 36, ScrollWidth = 16;
constexpr int ButtonTop = 344, ButtonHeight = 23, ButtonGap = 6;
constexpr int ChooseWidth = 140, DemoWidth = 120, SmallWidth = 75;
// A headless window with input still to come waits at most this long (virtual ms) for it.
constexpr int64_t HeadlessLimitMs = 60000;

// Colours are packed one byte per channel at shifts 16, 8 and 0, and the banner gradient in Paint
// blends each of these bytes separately.
constexpr uint32_t BannerLeft = 0x27306B, BannerRight = 0x7A4B8F, BannerText = 0xFFFFFF,
                   BannerSubtext = 0xE4DAF2, MarkFill = 0xFFB13D, ListBack = 0xFFFFFF, Highlight = 0x0A246A,
                   Dim = 0x6A6A6A, Missing = 0x9A3A2A;

constexpr int VkTab = 0x09, VkReturn = 0x0D, VkShift = 0x10, VkEscape = 0x1B, VkSpace = 0x20, VkPageUp = 0x21,
              VkPageDown = 0x22, VkEnd = 0x23, VkHome = 0x24, VkUp = 0x26, VkDown = 0x28;

// Built once on first use and shared by every painter here.
const std::string& Face()
{
    static const std::string face = Utf8ToCp932("ＭＳ Ｐゴシック");
    return face;
}

// The painter reads '&' as an access-key mark; names and folders mean it literally.
std::string Literal(const std::string& textCp932)
{
    std::string out;
    for (char c : textCp932) {
        out += c;
        // Each '&' is doubled: "A&B" becomes "A&&B".
        if (c == '&') out += '&';
    }
    return out;
}

const std::string& Ellipsis()
{
    static const std::string ellipsis = Utf8ToCp932("…");
    return ellipsis;
}

// A literal text cut into whole characters, each with its width.
std::vector<std::pair<std::string, int>> MeasuredChars(const TDialogPainter& painter,
                                                       const std::string& textCp932)
{
    std::vector<std::pair<std::string, int>> chars;
    for (size_t pos = 0; pos < textCp932.size();) {
        const size_t length = CharLength(textCp932, pos);
        std::string c = textCp932.substr(pos, length);
        // Each character is measured alone and through Literal, so an '&' is measured as it will
        // be drawn.
        const int width = painter.TextWidth(Literal(c));
        chars.emplace_back(std::move(c), width);
        pos += length;
    }
    return chars;
}

// The whole characters of a literal text that fit, from its start, with "…" when cut.
std::string FitEnd(const TDialogPainter& painter, const std::string& textCp932, int maxWidth)
{
    // A text that fits is returned unchanged. Otherwise the ellipsis width is reserved first, and
    // characters are added while the total stays within maxWidth. For example, with maxWidth 50,
    // an ellipsis 12 wide and characters 10 wide, three characters are kept (12 + 30 = 42, while a
    // fourth would make 52), followed by "…". The result is not yet Literal; callers apply Literal
    // themselves.
    if (painter.TextWidth(Literal(textCp932)) <= maxWidth) return textCp932;
    int width = painter.TextWidth(Ellipsis());
    std::string kept;
    for (const auto& [c, w] : MeasuredChars(painter, textCp932)) {
        if (width + w > maxWidth) break;
        kept += c;
        width += w;
    }
    return kept + Ellipsis();
}

// The same from its end: a long folder keeps its last parts, which tell titles apart.
std::string FitStart(const TDialogPainter& painter, const std::string& textCp932, int maxWidth)
{
    // Takes characters from the end backward while they fit beside the leading "…", so the result
    // is "…" followed by the text's tail, such as the last folder names of a long path.
    if (painter.TextWidth(Literal(textCp932)) <= maxWidth) return textCp932;
    const std::vector<std::pair<std::string, int>> chars = MeasuredChars(painter, textCp932);
    int width = painter.TextWidth(Ellipsis());
    size_t first = chars.size();
    while (first > 0 && width + chars[first - 1].second <= maxWidth)
        width += chars[--first].second;
    std::string kept = Ellipsis();
    for (size_t i = first; i < chars.size(); ++i)
        kept += chars[i].first;
    return kept;
}

// A LastPlayed of 0 or less, a time localtime_r cannot convert, or a text strftime cannot fit all
// give an empty string, which Paint draws as a zero-width date. Otherwise the result is
// "YYYY-MM-DD HH:MM" in local time.
std::string LocalTimeText(int64_t seconds)
{
    if (seconds <= 0) return std::string();
    const time_t time = static_cast<time_t>(seconds);
    struct tm local = {};
    if (!localtime_r(&time, &local)) return std::string();
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) == 0) return std::string();
    return text;
}

// The play mark of the icon: a triangle pointing right, in a light frame.
void PaintMark(const TDialogPainter& painter, int left, int top, int size)
{
    // Each row of the triangle grows from its fixed left side toward the middle row and shrinks
    // after it. For size 36, inset is 9 and there are 18 rows, half runs 0 up to 8 and back to 0,
    // and length = half * 18 * 2 / 18 = 2 * half, so the widest rows span 17 pixels.
    painter.Fill(TRect(left, top, left + size, top + size), 0x3A3F7E);
    painter.Edge(TRect(left, top, left + size, top + size), 0x8C86C4, 0x1B1F4A);
    const int inset = size / 4, height = size - 2 * inset;
    for (int row = 0; row < height; ++row) {
        const int half = std::min(row, height - 1 - row);
        const int length = half * (size - 2 * inset) * 2 / std::max(1, height);
        painter.Fill(
            TRect(left + inset + 2, top + inset + row, left + inset + 2 + length + 1, top + inset + row + 1),
            MarkFill);
    }
}

} // namespace

TStartWindow::TStartWindow(std::vector<TRecentTitle> titles, std::vector<bool> found, bool demo,
                           bool japanese)
    : titles_(std::move(titles)), found_(std::move(found)), demo_(demo), japanese_(japanese)
{
    // Titles without a found flag count as found. When there are titles, the first is selected and
    // the list takes the focus, so Enter plays the latest title at once.
    found_.resize(titles_.size(), true);
    auto text = [&](const char* ja, const char* en) { return japanese_ ? Utf8ToCp932(ja) : Utf8ToCp932(en); };
    heading_ = text("遊ぶタイトルを選んでください。", "Choose a title to play.");
    listLabel_ = text("最近遊んだタイトル(&R)", "&Recent titles");
    empty1_ = text("まだ遊んだタイトルはありません。", "No titles played yet.");
    empty2_ = text("「タイトルを選ぶ…」で、タイトルのフォルダーを選んでください。",
                   "Use \"Choose a title...\" to open a title's folder.");
    missing_ = text("（フォルダーが見つかりません）", " (folder not found)");
    // CP932's "…" is drawn centred, as Japanese sets it; English texts take three dots.
    chooseText_ = text("タイトルを選ぶ…(&C)", "&Choose a title...");
    demoText_ = text("デモを遊ぶ(&D)", "Play the &demo");
    playText_ = text("遊ぶ(&P)", "&Play");
    quitText_ = text("終了(&Q)", "&Quit");
    if (!titles_.empty()) {
        selected_ = 0;
        focus_ = TFocus::List;
    }
}

std::vector<TStartWindow::TFocus> TStartWindow::FocusOrder() const
{
    // The tab order lists only controls that exist: the list and Play need titles, and Demo needs
    // a demo folder.
    std::vector<TFocus> order;
    if (!titles_.empty()) order.push_back(TFocus::List);
    order.push_back(TFocus::Choose);
    if (demo_) order.push_back(TFocus::Demo);
    if (!titles_.empty()) order.push_back(TFocus::Play);
    order.push_back(TFocus::Quit);
    return order;
}

TStartChoice TStartWindow::ChoiceOf(TFocus focus)
{
    // The list maps to Play because Enter there plays the selected title; Quit, like any value not
    // listed, gives Quit.
    switch (focus) {
    case TFocus::List:
    case TFocus::Play:
        return TStartChoice::Play;
    case TFocus::Choose:
        return TStartChoice::Choose;
    case TFocus::Demo:
        return TStartChoice::Demo;
    case TFocus::Quit:
        break;
    }
    return TStartChoice::Quit;
}

// Undoes a choice the caller refused. HandleEvent ignores events while a choice is pending, so
// this lets it take input again.
void TStartWindow::ClearChoice()
{
    choice_ = TStartChoice::None;
    pushed_ = TStartChoice::None;
    pressedRow_ = -1;
    changed_ = true;
}

TRect TStartWindow::ListRect() const
{
    return TRect(Margin, ListTop, Width - Margin, ListTop + 4 + VisibleRows * RowHeight);
}

TRect TStartWindow::RowRect(int visible) const
{
    // Rows lose ScrollWidth on the right only while the scroll bar is shown, which is when there
    // are more titles than VisibleRows; each row starts 2 pixels inside the border.
    const TRect list = ListRect();
    const int right = list.Right - 2 - (static_cast<int>(titles_.size()) > VisibleRows ? ScrollWidth : 0);
    const int top = list.Top + 2 + visible * RowHeight;
    return TRect(list.Left + 2, top, right, top + RowHeight);
}

TRect TStartWindow::ButtonRect(TStartChoice button) const
{
    const int right = Width - Margin;
    switch (button) {
    case TStartChoice::Choose:
        return Bounds(Margin, ButtonTop, ChooseWidth, ButtonHeight);
    case TStartChoice::Demo:
        return demo_ ? Bounds(Margin + ChooseWidth + ButtonGap, ButtonTop, DemoWidth, ButtonHeight) : TRect();
    case TStartChoice::Play:
        return titles_.empty()
                   ? TRect()
                   : Bounds(right - 2 * SmallWidth - ButtonGap, ButtonTop, SmallWidth, ButtonHeight);
    case TStartChoice::Quit:
        return Bounds(right - SmallWidth, ButtonTop, SmallWidth, ButtonHeight);
    case TStartChoice::None:
        break;
    }
    return TRect();
}

int TStartWindow::RowAt(int x, int y) const
{
    // Returns the title index, top_ plus the visible row, rather than the row number; rows below
    // the last title never match.
    for (int visible = 0; visible < VisibleRows; ++visible) {
        const int index = top_ + visible;
        if (index >= static_cast<int>(titles_.size())) break;
        if (RowRect(visible).Contains(x, y)) return index;
    }
    return -1;
}

TStartChoice TStartWindow::ButtonAt(int x, int y) const
{
    for (TStartChoice button :
         {TStartChoice::Choose, TStartChoice::Demo, TStartChoice::Play, TStartChoice::Quit})
        if (ButtonRect(button).Contains(x, y)) return button;
    return TStartChoice::None;
}

void TStartWindow::Select(int index)
{
    // Clamps the index into the list, then scrolls just enough to show the selection: a selection
    // above the view becomes the top row, and one below it becomes the bottom row.
    if (titles_.empty()) return;
    selected_ = std::clamp(index, 0, static_cast<int>(titles_.size()) - 1);
    if (selected_ < top_) top_ = selected_;
    if (selected_ >= top_ + VisibleRows) top_ = selected_ - VisibleRows + 1;
    changed_ = true;
}

void TStartWindow::Scroll(int rows)
{
    // Keeps the top row between 0 and the last value that still fills the view; wheel steps move
    // the view without changing the selection.
    const int most = std::max(0, static_cast<int>(titles_.size()) - VisibleRows);
    const int top = std::clamp(top_ + rows, 0, most);
    if (top != top_) {
        top_ = top;
        changed_ = true;
    }
}

void TStartWindow::Press(TStartChoice choice)
{
    // Play needs a selection and Demo needs a demo folder. A refused press leaves choice_ unset,
    // so input goes on.
    if (choice == TStartChoice::Play && selected_ < 0) return;
    if (choice == TStartChoice::Demo && !demo_) return;
    choice_ = choice;
    changed_ = true;
}

void TStartWindow::KeyDown(int key)
{
    // Tab moves within FocusOrder, and a focus that is not in it counts as the first entry.
    // Shift+Tab adds size - 1, which is one step back, so from the first entry it wraps to Quit.
    const std::vector<TFocus> order = FocusOrder();
    auto at = std::find(order.begin(), order.end(), focus_);
    const size_t index = at == order.end() ? 0 : static_cast<size_t>(at - order.begin());
    switch (key) {
    case VkShift:
        shift_ = true;
        return;
    case VkTab:
        focus_ = order[(index + (shift_ ? order.size() - 1 : 1)) % order.size()];
        changed_ = true;
        return;
    case VkReturn:
        Press(ChoiceOf(focus_));
        return;
    // Space acts only on buttons; on the list, Enter is the key that plays.
    case VkSpace:
        if (focus_ != TFocus::List) Press(ChoiceOf(focus_));
        return;
    case VkEscape:
    // Letters work as access keys without Alt, matching the marked letters of the captions; Press
    // drops any whose button is missing.
    case 'Q':
        Press(TStartChoice::Quit);
        return;
    case 'C':
        Press(TStartChoice::Choose);
        return;
    case 'D':
        Press(TStartChoice::Demo);
        return;
    case 'P':
        Press(TStartChoice::Play);
        return;
    case 'R':
        if (!titles_.empty()) {
            focus_ = TFocus::List;
            changed_ = true;
        }
        return;
    default:
        break;
    }
    // Navigation keys move the focus to the list and change the selection. Page Up and Page Down
    // move by one view's height, and Select clamps any overshoot, so Page Down near the end lands
    // on the last title. Any other key returns before changing the focus.
    if (titles_.empty()) return;
    int target = selected_;
    switch (key) {
    case VkUp:
        target = selected_ - 1;
        break;
    case VkDown:
        target = selected_ + 1;
        break;
    case VkPageUp:
        target = selected_ - VisibleRows;
        break;
    case VkPageDown:
        target = selected_ + VisibleRows;
        break;
    case VkHome:
        target = 0;
        break;
    case VkEnd:
        target = static_cast<int>(titles_.size()) - 1;
        break;
    default:
        return;
    }
    focus_ = TFocus::List;
    Select(target);
}

void TStartWindow::HandleEvent(const TPlatformEvent& event)
{
    // While a choice is pending, every event is ignored until ClearChoice.
    if (choice_ != TStartChoice::None) return;
    switch (event.Kind) {
    case TEventKind::KeyDown:
        KeyDown(event.Key);
        break;
    case TEventKind::KeyUp:
        if (event.Key == VkShift) shift_ = false;
        break;
    case TEventKind::MouseDown: {
        if (event.Button != TMouseButton::Left) break;
        const int row = RowAt(event.X, event.Y);
        if (row >= 0) {
            // A second click on the selected title plays it, as a double click does.
            pressedRow_ = row == selected_ && focus_ == TFocus::List ? row : -1;
            focus_ = TFocus::List;
            Select(row);
            break;
        }
        // Pressing a button only pushes it and gives it the focus; the choice is made on release
        // over the same button.
        pushed_ = ButtonAt(event.X, event.Y);
        pushedOver_ = pushed_ != TStartChoice::None;
        if (pushed_ != TStartChoice::None) {
            focus_ = pushed_ == TStartChoice::Choose ? TFocus::Choose
                     : pushed_ == TStartChoice::Demo ? TFocus::Demo
                     : pushed_ == TStartChoice::Play ? TFocus::Play
                                                     : TFocus::Quit;
            changed_ = true;
        }
        break;
    }
    case TEventKind::MouseMove:
        // pushedOver_ flips only when the pointer crosses the pushed button's edge, so ordinary
        // motion repaints nothing.
        if (pushed_ != TStartChoice::None && (ButtonAt(event.X, event.Y) == pushed_) != pushedOver_) {
            pushedOver_ = !pushedOver_;
            changed_ = true;
        }
        break;
    case TEventKind::MouseUp:
        if (event.Button != TMouseButton::Left) break;
        // Playing from a row needs both the second press and the release on that same row.
        if (pressedRow_ >= 0 && RowAt(event.X, event.Y) == pressedRow_) Press(TStartChoice::Play);
        pressedRow_ = -1;
        if (pushed_ != TStartChoice::None) {
            if (ButtonAt(event.X, event.Y) == pushed_) Press(pushed_);
            pushed_ = TStartChoice::None;
            changed_ = true;
        }
        break;
    case TEventKind::WheelUp:
        Scroll(-1);
        break;
    case TEventKind::WheelDown:
        Scroll(1);
        break;
    case TEventKind::Deactivate:
        shift_ = false;
        break;
    // Closing the window and the platform's exit button both quit.
    case TEventKind::Quit:
    case TEventKind::ExitButton:
        Press(TStartChoice::Quit);
        break;
    default:
        break;
    }
}

void TStartWindow::Paint(TCustomDIBX& surface, TFontPixelManager& glyphs,
                         const std::function<std::string(int64_t)>& when) const
{
    TDialogPainter painter(surface, glyphs, Face(), FontSize);
    painter.Fill(TRect(0, 0, Width, Height), DialogFace);

    // The banner: the name on a band in the icon's colours.
    for (int x = 0; x < Width; ++x) {
        // In each column, each byte of the two banner colours is blended linearly: x = 0 gives
        // BannerLeft's byte, and x = Width - 1 gives BannerRight's.
        auto channel = [&](int shift) {
            const int a = (BannerLeft >> shift) & 0xFF, b = (BannerRight >> shift) & 0xFF;
            return static_cast<uint32_t>(a + (b - a) * x / (Width - 1)) << shift;
        };
        painter.Fill(TRect(x, 0, x + 1, BannerHeight), channel(16) | channel(8) | channel(0));
    }
    painter.Fill(TRect(0, BannerHeight, Width, BannerHeight + 1), DialogShadow);
    PaintMark(painter, Margin, 10, 36);
    TDialogPainter banner(surface, glyphs, Face(), BannerFontSize);
    banner.Text(Margin + 48, 8, "RukoPlayer", BannerText);
    painter.Text(Margin + 50, 34,
                 japanese_ ? Utf8ToCp932("ビジュアルノベル プレイヤー") : std::string("Visual novel player"),
                 BannerSubtext);

    painter.Text(Margin, 70, heading_, DialogText);
    painter.Text(Margin, 94, listLabel_, true);

    // The list: a sunken white box of two-line rows.
    const TRect list = ListRect();
    painter.Edge(list, DialogShadow, DialogHighlight);
    painter.Edge(TRect(list.Left + 1, list.Top + 1, list.Right - 1, list.Bottom - 1), DialogDarkShadow,
                 DialogFace);
    painter.Fill(TRect(list.Left + 2, list.Top + 2, list.Right - 2, list.Bottom - 2), ListBack);
    // When there are no titles, two centred lines fill the empty box in place of rows.
    if (titles_.empty()) {
        const int middle = (list.Top + list.Bottom) / 2;
        for (const auto& [line, y] : {std::pair{&empty1_, middle - 18}, std::pair{&empty2_, middle + 4}})
            painter.Text((list.Left + list.Right - painter.TextWidth(*line)) / 2, y, *line, Dim);
    }
    for (int visible = 0; visible < VisibleRows; ++visible) {
        const int index = top_ + visible;
        if (index >= static_cast<int>(titles_.size())) break;
        const TRecentTitle& title = titles_[static_cast<size_t>(index)];
        const bool found = found_[static_cast<size_t>(index)];
        const TRect row = RowRect(visible);
        const bool selected = index == selected_;
        if (selected) painter.Fill(row, Highlight);
        const uint32_t main = selected ? BannerText : found ? DialogText : Dim;
        const uint32_t second = selected ? BannerSubtext : Dim;
        // The date is drawn first, at the right; the name gets the remaining room minus a 16-pixel
        // gap.
        const std::string date = Utf8ToCp932(when(title.LastPlayed));
        const int dateWidth = painter.TextWidth(date);
        const int textLeft = row.Left + 8, textRight = row.Right - 8;
        painter.Text(textRight - dateWidth, row.Top + 5, date, second);
        // A title without a name shows its folder instead. Names and folders are fitted first and
        // made Literal only for drawing, so each '&' appears once.
        std::string name = Utf8ToCp932(title.Name.empty() ? title.Folder : title.Name);
        name = FitEnd(painter, name, textRight - textLeft - dateWidth - 16);
        painter.Text(textLeft, row.Top + 5, Literal(name), main);
        std::string folder = Utf8ToCp932(title.Folder);
        // A missing folder has its note drawn right after its fitted text, and the folder gives up
        // room for the note.
        const std::string note = found ? std::string() : missing_;
        const int noteWidth = painter.TextWidth(note);
        folder = FitStart(painter, folder, textRight - textLeft - noteWidth);
        painter.Text(textLeft, row.Top + 20, Literal(folder), second);
        if (!note.empty())
            painter.Text(textLeft + painter.TextWidth(Literal(folder)), row.Top + 20, note,
                         selected ? BannerSubtext : Missing);
        if (selected && focus_ == TFocus::List) painter.FocusRect(row);
        // A separator is drawn under each row that has another title below it in view, but not
        // above or below the highlighted row.
        if (visible + 1 < VisibleRows && index + 1 < static_cast<int>(titles_.size()) && !selected &&
            index + 1 != selected_)
            painter.Fill(TRect(row.Left + 6, row.Bottom - 1, row.Right - 6, row.Bottom), 0xE6E3DC);
    }
    if (static_cast<int>(titles_.size()) > VisibleRows) {
        // A scroll bar that shows where the rows shown lie in the list.
        const TRect track(list.Right - 2 - ScrollWidth, list.Top + 2, list.Right - 2, list.Bottom - 2);
        painter.Fill(track, 0xE8E6E1);
        const int count = static_cast<int>(titles_.size());
        const int span = track.Height();
        // The thumb covers the share of the list that is in view. With 20 titles, top_ at 5 and a
        // 200-pixel track, it starts 50 pixels down; it is always at least 8 pixels tall.
        const int thumbTop = track.Top + span * top_ / count;
        const int thumbBottom = track.Top + span * (top_ + VisibleRows) / count;
        const TRect thumb(track.Left, thumbTop, track.Right, std::max(thumbBottom, thumbTop + 8));
        painter.Fill(thumb, DialogFace);
        painter.Edge(thumb, DialogHighlight, DialogDarkShadow);
    }

    // The Default look goes to the button that Enter would press, so Play looks like the default
    // while the list has the focus. A button gets the focus rectangle only when it has the focus
    // itself, not when the list has it.
    const TStartChoice enterChoice = ChoiceOf(focus_);
    for (TStartChoice button :
         {TStartChoice::Choose, TStartChoice::Demo, TStartChoice::Play, TStartChoice::Quit}) {
        const TRect r = ButtonRect(button);
        if (r.IsEmpty()) continue;
        const std::string& label = button == TStartChoice::Choose ? chooseText_
                                   : button == TStartChoice::Demo ? demoText_
                                   : button == TStartChoice::Play ? playText_
                                                                  : quitText_;
        const TButtonLook look = pushed_ == button && pushedOver_ ? TButtonLook::Pushed
                                 : enterChoice == button          ? TButtonLook::Default
                                                                  : TButtonLook::Normal;
        painter.PushButton(r, label, look, focus_ != TFocus::List && ChoiceOf(focus_) == button);
    }
}

std::string TitleFolderOf(const std::string& hostPath)
{
    // Accepts either a title folder or a file named game.dat (compared with SameText), and turns
    // that file into its folder. For example, "/x/game.dat" gives "/x", "/game.dat" gives "/" and
    // a bare "game.dat" gives ".". The folder must then hold an install.dat or game.dat that
    // ResolveGamePath finds, and the result is made canonical; an empty result means no title.
    std::string folder = hostPath;
    if (!HostFolderExists(folder)) {
        if (!HostFileExists(folder)) return std::string();
        const size_t slash = folder.rfind('/');
        if (!SameText(std::string_view(folder).substr(slash == std::string::npos ? 0 : slash + 1),
                      "game.dat"))
            return std::string();
        folder = slash == std::string::npos ? std::string(".") : folder.substr(0, std::max<size_t>(slash, 1));
    }
    if (ResolveGamePath(folder, "install.dat").empty() && ResolveGamePath(folder, "game.dat").empty())
        return std::string();
    return CanonicalHostPath(folder);
}

std::string InstalledDemoFolder(const std::string& executableFolder)
{
    // executableFolder is joined with no separator added, so it must end in '/'. The first place
    // holding an install.dat wins, and if none does the result is an empty string, which
    // RunStartWindow reads as no demo.
    for (const char* place : {"../share/rukoplayer/demo", "../demo/title"}) {
        const std::string folder = executableFolder + place;
        if (HostFolderExists(folder) && !ResolveGamePath(folder, "install.dat").empty())
            return CanonicalHostPath(folder);
    }
    return std::string();
}

TStartResult RunStartWindow(TPlatform& platform, const TStartRun& run)
{
    std::vector<bool> found;
    // Found flags are taken once, when the window opens; Play checks its folder again when it is
    // pressed.
    for (const TRecentTitle& title : run.Titles)
        found.push_back(!TitleFolderOf(title.Folder).empty());
    const bool japanese = UserLanguageIsJapanese();
    TStartWindow form(run.Titles, found, !run.DemoFolder.empty(), japanese);

    TWindowSetup setup;
    setup.CaptionCp932 = "RukoPlayer";
    setup.ScreenWidth = TStartWindow::Width;
    setup.ScreenHeight = TStartWindow::Height;
    platform.OpenWindow(setup);

    // No title runs, so the window's fonts are the installed faces alone.
    TFontPixelManager glyphs(nullptr);
    TDIBX picture(TStartWindow::Width, TStartWindow::Height, 32);
    auto view = [&] {
        return TFrameView{reinterpret_cast<const uint32_t*>(picture.Lock(0, 0)), picture.Width(),
                          picture.Height(), picture.Pitch()};
    };
    // repaint(true) draws even without a change; it is used for the first frame and after each
    // refused or cancelled choice.
    auto repaint = [&](bool always) {
        if (!form.TakeChanged() && !always) return;
        form.Paint(picture, glyphs, LocalTimeText);
        platform.Present(view(), {}, 100);
    };
    TStartResult result;
    auto snapshot = [&](const std::string& path) {
        if (path.empty()) return;
        std::string why;
        if (WriteFramePng(path, view(), &why)) return;
        std::fprintf(stderr, "rukoplay: cannot write snapshot %s: %s\n", path.c_str(), why.c_str());
        result.FilesOk = false;
    };
    // A box about a choice that led nowhere; the window stays.
    auto refuse = [&](const std::string& pathUtf8, const char* ja, const char* en) {
        platform.WarningBox("RukoPlayer", Utf8ToCp932(pathUtf8) + Utf8ToCp932(japanese ? ja : en));
        form.ClearChoice();
        repaint(true);
    };

    repaint(true);
    const bool headless = platform.IsHeadless();
    // opened marks the start of the headless wait. It is reset after each folder chooser, so
    // HeadlessLimitMs counts from that point.
    int64_t opened = platform.Now();
    for (;;) {
        platform.Wait(VirtualFrameMs);
        TPlatformEvent event;
        // Events stop being read as soon as one of them makes a choice.
        while (form.Choice() == TStartChoice::None && platform.PollEvent(event))
            form.HandleEvent(event);
        if (form.Choice() == TStartChoice::None) {
            // A requested end, or a headless run whose scripted input is used up or that has
            // waited HeadlessLimitMs, is turned into a Quit event, so it goes the same way as a
            // user's Quit.
            const bool ended = run.EndRequested && run.EndRequested();
            const bool scriptDone =
                headless && (!platform.ScriptedInputLeft() || platform.Now() - opened >= HeadlessLimitMs);
            if (ended || scriptDone) {
                TPlatformEvent quit;
                quit.Kind = TEventKind::Quit;
                form.HandleEvent(quit);
            }
        }
        repaint(false);
        std::string folder;
        switch (form.Choice()) {
        case TStartChoice::None:
            continue;
        case TStartChoice::Quit:
            // Quit takes both snapshots and returns without setting Folder.
            snapshot(run.SnapshotBox);
            snapshot(run.Snapshot);
            return result;
        case TStartChoice::Play: {
            // Press refuses Play when nothing is selected, so Selected() is a valid index here.
            const TRecentTitle& title = form.Titles()[static_cast<size_t>(form.Selected())];
            folder = TitleFolderOf(title.Folder);
            if (folder.empty()) {
                refuse(title.Folder, ":タイトルが見つかりません", ": the title is no longer there");
                continue;
            }
            break;
        }
        case TStartChoice::Demo:
            // Press refuses Demo unless DemoFolder is non-empty, so this folder is never empty.
            folder = run.DemoFolder;
            break;
        case TStartChoice::Choose: {
            // Without a dialog program the button would do nothing at all; say what is missing.
            if (!headless && FindOnPath("zenity").empty() && FindOnPath("kdialog").empty()) {
                refuse("zenity", " / kdialog: フォルダーを選ぶにはどちらかをインストールしてください",
                       " / kdialog: install one of them to choose a folder");
                continue;
            }
            std::optional<std::string> chosen = platform.ChooseFile(TFileDialogKind::Folder, "");
            // A cancelled chooser returns to the window without a warning.
            if (!chosen) {
                form.ClearChoice();
                repaint(true);
                opened = platform.Now();
                continue;
            }
            folder = TitleFolderOf(*chosen);
            if (folder.empty()) {
                std::string shown = *chosen;
                // The path shown loses one trailing '/', except for a bare "/".
                if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
                refuse(shown, ":タイトルがありません（install.dat も game.dat もありません）",
                       ": no title here (neither install.dat nor game.dat)");
                opened = platform.Now();
                continue;
            }
            break;
        }
        }
        // A chosen folder takes only SnapshotBox before the title starts.
        snapshot(run.SnapshotBox);
        result.Folder = folder;
        return result;
    }
}

} // namespace ruko
