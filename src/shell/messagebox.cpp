/*
 * Draws message boxes inside the player and runs them until answered. TMessageBox lays out its
 * wrapped text, caption and buttons once in its constructor, follows focus, mouse presses and the
 * answer in HandleEvent, and paints itself onto a surface of its own size. TBoxedPlatform wraps
 * another back end, keeps a copy of every presented frame, and in Show paints the box over that
 * copy (or in a window of the box's size), pumping events until an answer comes. Events read
 * during a box go to the box; a Quit among them is kept and handed out again by PollEvent
 * afterwards.
 */
#include "shell/messagebox.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "graphics/dibsfc.h"
#include "platform/endsignals.h"
#include "platform/hostenv.h"
#include "shell/dialogpaint.h"
#include "shell/framepng.h"
#include "shell/messages.h"
#include "words/fontpixels.h"

namespace ruko {
namespace {

constexpr int FontSize = 12;
constexpr int Border = 3;       // the raised window frame
constexpr int TitleHeight = 18; // the caption bar
constexpr int Margin = 12;
constexpr int LineHeight = FontSize + 4;
constexpr int ButtonWidth = 75, ButtonHeight = 23, ButtonGap = 6;
constexpr int MinWidth = 180;
// XRGB colours; the caption bar fades from TitleLeft at its left edge to TitleRight at its right.
constexpr uint32_t TitleLeft = 0x0A246A, TitleRight = 0xA6CAF0, TitleText = 0xFFFFFF;
// A headless box with input still to come waits at most this long (virtual ms) for its answer.
constexpr int64_t HeadlessBoxLimitMs = 60000;
// Boxes over a picture keep this much of it visible beside the text.
constexpr int PictureMargin = 32, MaxTextWidth = 400, MinTextWidth = 120;

// Virtual-key numbers, the same numbering the input events carry.
constexpr int VkTab = 0x09, VkReturn = 0x0D, VkShift = 0x10, VkEscape = 0x1B, VkSpace = 0x20, VkLeft = 0x25,
              VkUp = 0x26, VkRight = 0x27, VkDown = 0x28;

const std::string& Face()
{
    // Converted once, on first use, and shared by every painter the boxes make.
    static const std::string face = Utf8ToCp932("ＭＳ Ｐゴシック");
    return face;
}

// The painter reads '&' as an access-key mark; message texts mean it literally.
std::string Literal(const std::string& textCp932)
{
    std::string out;
    for (char c : textCp932) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

// The text cut into lines of at most `maxWidth` pixels: at its own line breaks, else after the
// last space that fits, else before the character that does not.
std::vector<std::string> WrapText(const std::string& text, const TDialogPainter& painter, int maxWidth)
{
    // Characters are taken whole by CharLength, so a double-byte character is never split. Example
    // with every character 10 px and maxWidth 50: "abc defgh" grows to "abc d" (50 px); 'e'
    // overflows, so "d" moves on after the space, the line "abc" is flushed with its space
    // trimmed, and "defgh" (50 px) fills the next line.
    std::vector<std::string> lines;
    std::string line;
    int width = 0;
    size_t lastSpace = std::string::npos; // in `line`, after the space
    auto flush = [&] {
        lines.push_back(line);
        line.clear();
        width = 0;
        lastSpace = std::string::npos;
    };
    for (size_t pos = 0; pos < text.size();) {
        const size_t length = CharLength(text, pos);
        const std::string c = text.substr(pos, length);
        pos += length;
        if (c == "\r" || c == "\n") {
            // "\r\n" counts as one break; an empty line between breaks is kept as an empty entry.
            if (c == "\r" && pos < text.size() && text[pos] == '\n') ++pos;
            flush();
            continue;
        }
        const int w = painter.TextWidth(Literal(c));
        // The !line.empty() test lets a character wider than maxWidth sit alone on a line instead
        // of breaking before it forever.
        if (width + w > maxWidth && !line.empty()) {
            // A space that overflows ends the line and is dropped rather than starting the next
            // one.
            if (c == " ") {
                flush();
                continue;
            }
            // When the space is the last thing on the line there is nothing to carry over, so the
            // line simply breaks before the character.
            if (lastSpace != std::string::npos && lastSpace < line.size()) {
                std::string rest = line.substr(lastSpace);
                line.resize(lastSpace);
                while (!line.empty() && line.back() == ' ')
                    line.pop_back();
                flush();
                line = rest;
                width = painter.TextWidth(Literal(line));
            } else {
                flush();
            }
        }
        line += c;
        width += w;
        if (c == " ") lastSpace = line.size();
    }
    // Text ending in a break gives no trailing empty line ("a\n" gives one line), but empty text
    // still gives one empty line so the box keeps one line of height.
    if (!line.empty() || lines.empty()) flush();
    return lines;
}

// A box answer as the input script gives it.
TBoxAnswer Scripted(TBoxButtons buttons, TBoxAnswer scripted)
{
    // Maps the script's answer onto the buttons the box has: an OK box always gets Ok, otherwise
    // Yes or Ok picks the first button and anything else the second, e.g. Yes on OK/Cancel gives
    // Ok and Cancel on Yes/No gives No.
    const bool positive = scripted == TBoxAnswer::Yes || scripted == TBoxAnswer::Ok;
    switch (buttons) {
    case TBoxButtons::Ok:
        return TBoxAnswer::Ok;
    case TBoxButtons::OkCancel:
        return positive ? TBoxAnswer::Ok : TBoxAnswer::Cancel;
    case TBoxButtons::YesNo:
        break;
    }
    return positive ? TBoxAnswer::Yes : TBoxAnswer::No;
}

} // namespace

TMessageBox::TMessageBox(TBoxButtons buttons, std::string captionCp932, std::string textCp932, bool japanese,
                         TFontPixelManager& glyphs, int maxTextWidth)
    : caption_(std::move(captionCp932)), text_(std::move(textCp932)), glyphs_(&glyphs)
{
    const std::string ok = "OK", cancel = japanese ? Utf8ToCp932("キャンセル") : "Cancel",
                      yes = japanese ? Utf8ToCp932("はい") : "Yes",
                      no = japanese ? Utf8ToCp932("いいえ") : "No";
    // answers_ and labels_ are parallel, indexed by button from left to right; the last entry
    // doubles as the Esc answer.
    switch (buttons) {
    case TBoxButtons::Ok:
        answers_ = {TBoxAnswer::Ok};
        labels_ = {ok};
        break;
    case TBoxButtons::OkCancel:
        answers_ = {TBoxAnswer::Ok, TBoxAnswer::Cancel};
        labels_ = {ok, cancel};
        break;
    case TBoxButtons::YesNo:
        answers_ = {TBoxAnswer::Yes, TBoxAnswer::No};
        labels_ = {yes, no};
        break;
    }
    // A 1×1 scratch surface only lets the painter measure text widths; nothing is drawn on it.
    TDIBX scratch(1, 1, 32);
    TDialogPainter painter(scratch, *glyphs_, Face(), FontSize);
    // The wrap width never drops below MinTextWidth, even when Show passes 0 for a narrow picture.
    lines_ = WrapText(text_, painter, std::max(maxTextWidth, MinTextWidth));
    int content = 0;
    for (const std::string& line : lines_)
        content = std::max(content, painter.TextWidth(Literal(line)));
    // Example for an OK box with short text: buttonsWidth 75, width max(180, 75 + 30) = 180,
    // textTop 3 + 18 + 12 = 33, buttonsTop 33 + 16 + 12 = 61, buttonsLeft (180 - 75) / 2 = 52,
    // height 61 + 23 + 12 + 3 = 99.
    const int buttonsWidth = ButtonCount() * ButtonWidth + (ButtonCount() - 1) * ButtonGap;
    content = std::max({content, buttonsWidth, painter.TextWidth(Literal(caption_)) + 8});
    width_ = std::max(MinWidth, content + 2 * (Border + Margin));
    textTop_ = Border + TitleHeight + Margin;
    buttonsTop_ = textTop_ + static_cast<int>(lines_.size()) * LineHeight + Margin;
    buttonsLeft_ = (width_ - buttonsWidth) / 2;
    height_ = buttonsTop_ + ButtonHeight + Margin + Border;
}

TRect TMessageBox::ButtonRect(int index) const
{
    return Bounds(buttonsLeft_ + index * (ButtonWidth + ButtonGap), buttonsTop_, ButtonWidth, ButtonHeight);
}

// Events come in picture coordinates, so the box origin is taken off before testing; -1 when no
// button is hit.
int TMessageBox::ButtonAt(int x, int y) const
{
    for (int i = 0; i < ButtonCount(); ++i)
        if (ButtonRect(i).Contains(x - originX_, y - originY_)) return i;
    return -1;
}

void TMessageBox::HandleEvent(const TPlatformEvent& event)
{
    // Once answered, the box ignores every further event.
    if (answer_) return;
    const int count = ButtonCount();
    auto move = [&](bool forward) {
        // Adding count - 1 steps backward while keeping the modulo non-negative: with two buttons,
        // focus 0 moves back to (0 + 1) % 2 = 1.
        focus_ = (focus_ + (forward ? 1 : count - 1)) % count;
        changed_ = true;
    };
    switch (event.Kind) {
    case TEventKind::KeyDown:
        switch (event.Key) {
        // Shift is tracked here for Shift+Tab; Deactivate clears it because its key-up may go to
        // another window.
        case VkShift:
            shift_ = true;
            break;
        case VkTab:
            move(!shift_);
            break;
        case VkLeft:
        case VkUp:
            move(false);
            break;
        case VkRight:
        case VkDown:
            move(true);
            break;
        case VkReturn:
        case VkSpace:
            answer_ = answers_[focus_];
            break;
        case VkEscape:
            answer_ = EscapeAnswer();
            break;
        default:
            break;
        }
        break;
    case TEventKind::KeyUp:
        if (event.Key == VkShift) shift_ = false;
        break;
    // A press only takes the focus; the answer comes when the left button is released over the
    // same button, so dragging off it cancels the click.
    case TEventKind::MouseDown:
        if (event.Button != TMouseButton::Left) break;
        pushed_ = ButtonAt(event.X, event.Y);
        if (pushed_ >= 0) {
            focus_ = pushed_;
            pushedOver_ = true;
            changed_ = true;
        }
        break;
    case TEventKind::MouseMove:
        // Flips the pushed look only when the pointer crosses the held button's edge, so plain
        // moves cause no redraw.
        if (pushed_ >= 0 && (ButtonAt(event.X, event.Y) == pushed_) != pushedOver_) {
            pushedOver_ = !pushedOver_;
            changed_ = true;
        }
        break;
    case TEventKind::MouseUp:
        if (event.Button != TMouseButton::Left || pushed_ < 0) break;
        if (ButtonAt(event.X, event.Y) == pushed_) answer_ = answers_[pushed_];
        pushed_ = -1;
        changed_ = true;
        break;
    case TEventKind::Deactivate:
        shift_ = false;
        break;
    case TEventKind::Quit:
        answer_ = EscapeAnswer();
        break;
    default:
        break;
    }
    // Every answer marks the box changed.
    if (answer_) changed_ = true;
}

void TMessageBox::Paint(TCustomDIBX& surface) const
{
    TDialogPainter painter(surface, *glyphs_, Face(), FontSize);
    const TRect all(0, 0, width_, height_);
    painter.Fill(all, DialogFace);
    // Two nested edges give the raised frame: face and dark shadow outside, highlight and shadow
    // inside.
    painter.Edge(all, DialogFace, DialogDarkShadow);
    painter.Edge(TRect(1, 1, width_ - 1, height_ - 1), DialogHighlight, DialogShadow);
    // The caption bar fades from dark blue to light blue.
    const int barLeft = Border, barRight = width_ - Border, barSpan = std::max(1, barRight - barLeft - 1);
    for (int x = barLeft; x < barRight; ++x) {
        auto channel = [&](int shift) {
            const int a = (TitleLeft >> shift) & 0xFF, b = (TitleRight >> shift) & 0xFF;
            return static_cast<uint32_t>(a + (b - a) * (x - barLeft) / barSpan) << shift;
        };
        painter.Fill(TRect(x, Border, x + 1, Border + TitleHeight), channel(16) | channel(8) | channel(0));
    }
    // (18 - 12) / 2 = 3 centres the 12 px caption in the bar; the + 2 below does the same for a 12
    // px line in 16 px.
    painter.Text(Border + 4, Border + (TitleHeight - FontSize) / 2, Literal(caption_), TitleText);
    for (size_t i = 0; i < lines_.size(); ++i)
        painter.Text(Border + Margin, textTop_ + static_cast<int>(i) * LineHeight + 2, Literal(lines_[i]),
                     DialogText);
    for (int i = 0; i < ButtonCount(); ++i) {
        // The pushed look shows only while the pointer is still over the held button; the focus
        // mark is hidden once answered, so the final frame and its snapshot show none.
        TButtonLook look = pushed_ == i && pushedOver_ ? TButtonLook::Pushed
                           : focus_ == i               ? TButtonLook::Default
                                                       : TButtonLook::Normal;
        painter.PushButton(ButtonRect(i), labels_[i], look, focus_ == i && !answer_);
    }
}

TBoxedPlatform::TBoxedPlatform(std::unique_ptr<TPlatform> inner) : inner_(std::move(inner)) {}

TBoxedPlatform::~TBoxedPlatform() = default;

// A new window drops the old picture so a stale frame of another size is never shown under a box;
// setup_ is kept so Show can size a blank picture and restore the window.
void TBoxedPlatform::OpenWindow(const TWindowSetup& setup)
{
    inner_->OpenWindow(setup);
    windowOpen_ = true;
    setup_ = setup;
    picture_.clear();
    pictureWidth_ = pictureHeight_ = 0;
}

// The copy is refreshed whole when dirty is empty or the size changed, otherwise only the dirty
// rectangles clipped to the frame; a frame without pixels or with zero size leaves it as it was.
// PitchBytes is a byte stride, hence the byte-pointer step per row.
void TBoxedPlatform::Present(const TFrameView& frame, const std::vector<TRect>& dirty, int zoomPercent)
{
    zoom_ = zoomPercent;
    auto copyRows = [&](const TRect& r) {
        for (int y = r.Top; y < r.Bottom; ++y) {
            const uint32_t* from =
                reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(frame.Pixels) +
                                                  static_cast<ptrdiff_t>(y) * frame.PitchBytes) +
                r.Left;
            std::copy(from, from + (r.Right - r.Left),
                      picture_.begin() + static_cast<ptrdiff_t>(y) * pictureWidth_ + r.Left);
        }
    };
    const TRect whole(0, 0, frame.Width, frame.Height);
    if (frame.Pixels && frame.Width > 0 && frame.Height > 0) {
        if (dirty.empty() || frame.Width != pictureWidth_ || frame.Height != pictureHeight_) {
            pictureWidth_ = frame.Width;
            pictureHeight_ = frame.Height;
            picture_.assign(static_cast<size_t>(frame.Width) * frame.Height, 0);
            copyRows(whole);
        } else {
            for (const TRect& r : dirty) {
                TRect clipped(std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, frame.Width),
                              std::min(r.Bottom, frame.Height));
                if (!clipped.IsEmpty()) copyRows(clipped);
            }
        }
    }
    inner_->Present(frame, dirty, zoomPercent);
}

bool TBoxedPlatform::PollEvent(TPlatformEvent& event)
{
    // A Quit taken by a box is handed out once, ahead of anything from the inner back end.
    if (quitPending_) {
        quitPending_ = false;
        event = TPlatformEvent{};
        event.Kind = TEventKind::Quit;
        return true;
    }
    return inner_->PollEvent(event);
}

void TBoxedPlatform::WarningBox(const std::string& captionCp932, const std::string& textCp932)
{
    Show(TBoxButtons::Ok, captionCp932, textCp932);
}

bool TBoxedPlatform::AskYesNo(const std::string& captionCp932, const std::string& textCp932)
{
    return Show(TBoxButtons::YesNo, captionCp932, textCp932) == TBoxAnswer::Yes;
}

TBoxAnswer TBoxedPlatform::AskOkCancel(const std::string& captionCp932, const std::string& textCp932)
{
    return Show(TBoxButtons::OkCancel, captionCp932, textCp932);
}

TBoxAnswer TBoxedPlatform::Show(TBoxButtons buttons, const std::string& captionCp932,
                                const std::string& textCp932)
{
    std::fputs(MessageLine(captionCp932, textCp932).c_str(), stderr);
    std::fflush(stderr);
    if (!glyphs_) glyphs_ = std::make_unique<TFontPixelManager>(nullptr);

    // Over the window's picture when it has one; before the title's window exists, in a window
    // of the box's own size.
    bool own = !windowOpen_;
    // A window with nothing presented yet gets a black picture of its size so the box can still be
    // centred over it.
    if (windowOpen_ && picture_.empty()) {
        pictureWidth_ = std::max(setup_.ScreenWidth, 1);
        pictureHeight_ = std::max(setup_.ScreenHeight, 1);
        picture_.assign(static_cast<size_t>(pictureWidth_) * pictureHeight_, 0);
    }
    const bool japanese = UserLanguageIsJapanese();
    // Keeps PictureMargin of the picture visible on each side: a 640 px picture gives 640 - 2 ×
    // (32 + 3 + 12) = 546, clamped to 400.
    const int maxText =
        own ? MaxTextWidth
            : std::clamp(pictureWidth_ - 2 * (PictureMargin + Border + Margin), 0, MaxTextWidth);
    TMessageBox box(buttons, captionCp932, textCp932, japanese, *glyphs_, maxText);
    if (!own && (box.Width() > pictureWidth_ || box.Height() > pictureHeight_)) {
        // A picture too small for the box: the window takes the box's size while it is open.
        own = true;
        box = TMessageBox(buttons, captionCp932, textCp932, japanese, *glyphs_, MaxTextWidth);
    }
    // Only when a title window was open and the box took over its size must that window be
    // reopened afterwards.
    const bool resized = own && windowOpen_;
    int width = box.Width(), height = box.Height();
    if (own) {
        TWindowSetup setup;
        setup.CaptionCp932 = captionCp932;
        setup.ScreenWidth = width;
        setup.ScreenHeight = height;
        inner_->OpenWindow(setup);
    } else {
        width = pictureWidth_;
        height = pictureHeight_;
        box.Place(std::max(0, (width - box.Width()) / 2), std::max(0, (height - box.Height()) / 2));
    }

    TDIBX boxSurface(box.Width(), box.Height(), 32);
    std::vector<uint32_t> shown;
    // Each draw starts again from the frozen picture, so repaints never pile up; rows and columns
    // beyond the picture's right and bottom edges are cut off. Frames go straight to the inner
    // back end, so picture_ keeps the title's frame, not the box.
    auto draw = [&] {
        shown = own ? std::vector<uint32_t>(static_cast<size_t>(width) * height, DialogFace) : picture_;
        box.Paint(boxSurface);
        for (int y = 0; y < box.Height() && box.Y() + y < height; ++y) {
            const uint32_t* from = reinterpret_cast<const uint32_t*>(boxSurface.Lock(0, y));
            const int count = std::min(box.Width(), width - box.X());
            std::copy(from, from + count,
                      shown.begin() + static_cast<ptrdiff_t>(box.Y() + y) * width + box.X());
        }
        inner_->Present({shown.data(), width, height, width * 4}, {}, own ? 100 : zoom_);
    };
    draw();

    const bool headless = inner_->IsHeadless();
    const int64_t opened = inner_->Now();
    // A scripted answer comes first; a headless run with no script left, or after 60000 virtual
    // ms, answers as Esc so the run cannot hang on the box.
    auto scriptAnswers = [&] {
        if (std::optional<TBoxAnswer> scripted = inner_->TakeScriptedAnswer())
            box.Choose(Scripted(buttons, *scripted));
        else if (headless && (!inner_->ScriptedInputLeft() || inner_->Now() - opened >= HeadlessBoxLimitMs))
            box.Choose(box.EscapeAnswer());
    };
    scriptAnswers();
    // A controller's A and B answer as Enter and Esc while the box is open; the frame after it
    // gives the focus back to the pointer or a list.
    inner_->SetGamepadFocus(TGamepadFocus::Dialog);
    while (!box.Answer()) {
        // One virtual frame per round; events are drained until the box is answered, and a Quit is
        // also remembered for PollEvent because the box uses it up.
        inner_->Wait(VirtualFrameMs);
        TPlatformEvent event;
        while (!box.Answer() && inner_->PollEvent(event)) {
            if (event.Kind == TEventKind::Quit) quitPending_ = true;
            box.HandleEvent(event);
        }
        if (!box.Answer()) scriptAnswers();
        // An end signal answers as closing the window does, so the run can end in order.
        if (!box.Answer() && EndSignalReceived()) box.Choose(box.EscapeAnswer());
        if (box.TakeChanged() && !box.Answer()) draw();
    }
    inner_->SetGamepadFocus(TGamepadFocus::Pointer);
    // A last draw shows the answered box without its focus mark, which is what the snapshot
    // records.
    draw();
    if (!boxSnapshot_.empty()) {
        std::string why;
        // The same path is overwritten by each box; a failure only clears the flag and the run
        // goes on.
        if (!WriteFramePng(boxSnapshot_, {shown.data(), width, height, width * 4}, &why)) {
            std::fprintf(stderr, "rukoplay: cannot write snapshot %s: %s\n", boxSnapshot_.c_str(),
                         why.c_str());
            boxSnapshotsOk_ = false;
        }
    }
    // The window and its picture come back as they were.
    if (resized) inner_->OpenWindow(setup_);
    if (windowOpen_ && !picture_.empty())
        inner_->Present({picture_.data(), pictureWidth_, pictureHeight_, pictureWidth_ * 4}, {}, zoom_);
    return *box.Answer();
}

} // namespace ruko
