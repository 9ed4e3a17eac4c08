// Rows and pages: arranging, typing, links and the saved playback state.
#include "base/globals.h"
#include "base/text.h"
#include "io/fields.h"
#include "words/kwword.h"

#include <algorithm>

namespace ruko {

namespace {

// An image whose align is 1 or 2. Such a glyph adds nothing to its row's heights, is placed at Y 0
// by TWdRow::Arrange, and is hit-tested only after every other glyph.
bool IsFloat(const TWdGlyph& g)
{
    return g.GetKind() == gkImg && (g.GetAlign() == 1 || g.GetAlign() == 2);
}

} // namespace

// ---- rows ------------------------------------------------------------------------------------

size_t TWdRow::IndexOf(const TWdGlyph* glyph) const
{
    // Looks up the cached index and the one after it first, so walking a row in order costs no
    // search. A miss falls back to a linear find, which returns Children.size() when the glyph is
    // absent and leaves the cache unchanged.
    for (size_t at : {lastIndex_, lastIndex_ + 1})
        if (at < Children.size() && Children[at] == glyph) return lastIndex_ = at;
    const size_t at = size_t(std::find(Children.begin(), Children.end(), glyph) - Children.begin());
    if (at < Children.size()) lastIndex_ = at;
    return at;
}

void TWdRow::Add(TWdGlyph* glyph)
{
    glyph->Parent = this;
    Children.push_back(glyph);
    // The indent space joins the row but sets no flags and raises no height.
    if (glyph == IndentSpace.get()) return;
    const bool image = glyph->GetKind() == gkImg;
    HasImage |= image;
    // A float marks HasImage, so Arrange and the page look for it, but it does not count as
    // content or height.
    if (image && (glyph->GetAlign() == 1 || glyph->GetAlign() == 2)) return;
    HasContent = true;
    // Glyphs that are not images go to the default case and raise CharHeight. Images aligned 3, 4
    // or 5 raise their own maximum instead.
    switch (image ? glyph->GetAlign() : 0) {
    case 3:
        CentreImage = std::max(CentreImage, glyph->Height);
        break;
    case 4:
        TopImage = std::max(TopImage, glyph->Height);
        break;
    case 5:
        BottomImage = std::max(BottomImage, glyph->Height);
        break;
    default:
        CharHeight = std::max(CharHeight, glyph->Height);
        break;
    }
}

// Gives how far images reach past the character band, never below zero. Example: CharHeight 10 and
// CentreImage 15 give (15-10+1)/2 = 3 above and below. TopImage 20 then raises below to 10, while
// BottomImage 8 would give -2 and leave above at 3.
void TWdRow::Extents(int64_t& above, int64_t& below) const
{
    const int64_t c = CharHeight;
    above = below = 0;
    if (CentreImage > 0) {
        const int64_t h = (CentreImage - c + 1) / 2;
        above = std::max(above, h);
        below = std::max(below, h);
    }
    below = std::max(below, TopImage - c);
    above = std::max(above, BottomImage - c);
}

int64_t TWdRow::CurrentHeight() const
{
    int64_t above, below;
    Extents(above, below);
    return CharHeight + above + below;
}

void TWdRow::Arrange()
{
    // With a word width of 0 the right edge is the content's own end, so alignments 2 and 3 both
    // give start == Left.
    const int64_t right = Word->Width == 0 ? Left + Width : Right;
    int64_t start = Left;
    if (Align == 2)
        start = right - Width;
    else if (Align == 3)
        start = Left + (right - Left - Width) / 2;
    StartX = start;
    // From here Width holds the x where the row's content ends, so on entry it must be the bare
    // content width.
    Width += start;
    const int64_t c = CharHeight;
    int64_t above, below;
    Extents(above, below);
    Height = c + above + below;
    int64_t x = start;
    for (TWdGlyph* g : Children) {
        const uint8_t imageAlign = HasImage && g->GetKind() == gkImg ? g->GetAlign() : 0;
        if (imageAlign == 1 || imageAlign == 2) {
            g->Y = 0;
            continue;
        }
        g->X = x;
        x += g->Width;
        // Zero-height glyphs and align-4 images sit at the band's top, and align-3 images are
        // centred in it. The rest rest on the baseline. Example: c 10, above 3, below 10, Height
        // 23: a 10-high glyph gets Y 23-10-10 = 3.
        if (g->Height == 0 || imageAlign == 4)
            g->Y = above;
        else if (imageAlign == 3)
            g->Y = above + (c - g->Height) / 2;
        else
            g->Y = Height - below - g->Height;
    }
}

std::string TWdRow::GetText() const
{
    std::string text;
    for (const TWdGlyph* g : Children)
        text += g->IsLineBreak() ? "\r\n" : g->GetText();
    return text;
}

std::string TWdRow::GetPlainText() const
{
    std::string text;
    for (const TWdGlyph* g : Children)
        if (g->IsLineBreak() || g->GetAlpha() > 0) text += g->GetPlainText();
    return text;
}

// ---- pages -----------------------------------------------------------------------------------

TWdPage::TWdPage(TKwWord& word) : TWdGlyph(word)
{
    // The word tracks every live page; Detach removes it again.
    word.LivePages.insert(this);
}

TWdPage::~TWdPage()
{
    Detach();
}

void TWdPage::Detach()
{
    ClearChildren();
    if (Word) Word->LivePages.erase(this);
}

void TWdPage::ClearChildren()
{
    // A glyph is unlinked only while its Parent is still this row, so a glyph since added to
    // another row keeps its parent.
    for (const std::unique_ptr<TWdRow>& row : Rows)
        for (TWdGlyph* g : row->Children)
            if (g->Parent == row.get()) g->Parent = nullptr;
    Rows.clear();
    ResetPlayback();
    ScrollPos = 0;
}

TWdRow& TWdPage::OpenRow(int64_t y)
{
    // Rows are held by unique_ptr, so the returned reference stays valid while Rows grows.
    Rows.push_back(std::make_unique<TWdRow>(*Word));
    TWdRow& row = *Rows.back();
    row.Parent = this;
    row.Y = y;
    return row;
}

void TWdPage::Arrange()
{
    int64_t bottom = 0;
    for (const std::unique_ptr<TWdRow>& row : Rows) {
        row->Arrange();
        bottom = std::max(bottom, row->Y + row->Height);
        // A float can reach past its row's height, so its bottom is checked on its own.
        if (row->HasImage)
            for (const TWdGlyph* g : row->Children)
                if (IsFloat(*g)) bottom = std::max(bottom, row->Y + g->Y + g->Height);
    }
    Height = bottom;
    Width = Word->Width;
}

int64_t TWdPage::LayoutHeight() const
{
    return Height;
}

bool TWdPage::HasMoreToType() const
{
    return CurrentRow < int32_t(Rows.size());
}

void TWdPage::ResetPlayback()
{
    // The hovered link is switched off first, so its glyphs re-render as inactive.
    if (Hovered) SetLinkActive(Hovered, false);
    Hovered = nullptr;
    // Animations are stopped before the list is dropped, since the list is the only record of
    // which glyphs run them.
    for (TWdGlyph* g : Animated)
        g->StopAnimation();
    Fading.clear();
    Animated.clear();
    Budget = 0;
    CurrentRow = CurrentGlyph = 0;
    DelayCounter = 0;
    PendingEvents.clear();
    FadeAccumulator = 0;
    Finished = false;
    EventCollected = false;
    if (Word) {
        Word->CaretX = Word->CaretY = Word->CaretHeight = 0;
    }
}

void TWdPage::Prepare(bool restart)
{
    // A restart hides every glyph, and typing then brings each back from alpha 0.
    if (restart) {
        ResetPlayback();
        ForEachGlyph([](TWdGlyph* g) { g->SetAlpha(0); });
    }
    Word->EnsureGlyphSurfaces();
    Word->Canvas.Forget(); // the mask is clear
    Word->BeginRender();
    ForEachGlyph([](TWdGlyph* g) { g->Render(false); });
    // The whole visible area is marked dirty because every glyph was just rendered again.
    Word->AddDirty(Word->VisibleArea());
    // The caret moves only on a restart; SetScroll moves it itself.
    if (restart) MoveCaret();
}

void TWdPage::ShowAll()
{
    ForEachGlyph([](TWdGlyph* g) { g->SetAlpha(255); });
    Fading.clear();
    // Setting the position past the last row makes HasMoreToType false, so Type types nothing
    // more.
    CurrentRow = int32_t(Rows.size());
    CurrentGlyph = 0;
    Finished = true;
    MoveCaret();
}

void TWdPage::MoveCaret()
{
    // The next glyph to be typed, or just after the last one.
    int32_t r = CurrentRow, i = CurrentGlyph;
    // Skips rows with no glyph at the current index, such as empty rows, until a glyph is found.
    while (r < int32_t(Rows.size()) && i >= int32_t(Rows[size_t(r)]->Children.size())) {
        ++r;
        i = 0;
    }
    const TWdGlyph* next = r < int32_t(Rows.size()) ? Rows[size_t(r)]->Children[size_t(i)] : nullptr;
    int64_t x = 0, y = 0, h = 0;
    if (next) {
        x = next->PageX();
        y = next->PageY();
        h = next->Height;
    } else {
        // With nothing left to type, the caret goes just right of the last glyph of the last
        // non-empty row. With no glyphs at all it stays at 0, 0 with height 0.
        for (size_t k = Rows.size(); k-- > 0;)
            if (!Rows[k]->Children.empty()) {
                const TWdGlyph* last = Rows[k]->Children.back();
                x = last->PageX() + last->Width;
                y = last->PageY();
                h = last->Height;
                break;
            }
    }
    auto c = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    Word->CaretX = c(x);
    Word->CaretY = c(y - ScrollPos);
    Word->CaretHeight = c(h);
}

// Runs once per frame. Elapsed time `a` is taken from the budget, glyphs are typed while the
// budget is not positive, the glyphs in Fading are brightened, and gathered events fire once
// nothing is still fading. A frame with DelayCounter set does nothing but clear the dirty list.
void TWdPage::Type(bool& finished, std::string& typedText)
{
    finished = false;
    TKwWord& w = *Word;
    w.DirtyRects.clear();
    if (DelayCounter > 0) {
        --DelayCounter;
        return;
    }
    // A negative frame time counts as none.
    int64_t a = std::max(FrameDelta, 0);
    if (HasMoreToType() && !w.Paused && PendingEvents.empty()) {
        // The first glyph of a page starts from an empty budget, and the time before it is not
        // counted.
        if (CurrentRow == 0 && CurrentGlyph == 0) {
            Budget = 0;
            FadeAccumulator = 0;
            a = 0;
        }
        // The frame after a batch of events counts no elapsed time, so the wait for the events
        // does not rush the next glyphs.
        if (EventCollected) {
            a = 0;
            EventCollected = false;
        }
        Budget -= a;
        while (Budget <= 0 && HasMoreToType()) {
            TWdRow& row = *Rows[size_t(CurrentRow)];
            if (CurrentGlyph >= int32_t(row.Children.size())) {
                ++CurrentRow;
                CurrentGlyph = 0;
                continue;
            }
            // A row reaching below the page waits for a scroll, unless it starts at the scroll
            // position: a row taller than the page still types to its end.
            if (row.Y + row.Height - ScrollPos > w.PageHeight && row.Y > ScrollPos) break;
            TWdGlyph* g = row.Children[size_t(CurrentGlyph)];
            g->SetAlpha(0);
            const uint8_t kind = g->GetKind();
            const bool isEvent = kind == gkEvent;
            const int64_t wait = g->IsReal() || isEvent ? g->GetWait() : 0;
            // Waits scale by SpeedFactor/256: wait 100 at SpeedFactor 128 adds 50. A negative
            // SpeedFactor adds nothing, so everything types at once. A negative wait adds its size
            // unscaled, unless SpeedFactor is negative.
            if (wait >= 0)
                Budget += wait * std::max(0, w.SpeedFactor) / 256;
            else if (w.SpeedFactor >= 0)
                Budget += -wait;
            if (g->IsReal()) {
                Fading.push_back(g);
                if (g->IsAnimated()) {
                    Animated.push_back(g);
                    g->StartAnimation();
                }
            }
            if (++CurrentGlyph >= int32_t(row.Children.size())) {
                ++CurrentRow;
                CurrentGlyph = 0;
            }
            MoveCaret();
            if (isEvent) {
                // With events off while typing, an event glyph only spends its wait.
                if (!w.EventsWhileTyping) continue;
                const auto& event = static_cast<const TWdOpeEvent&>(*g);
                if (!PendingEvents.empty()) PendingEvents += '\t';
                PendingEvents += event.Value;
                const TWdGlyph* next = nullptr;
                if (HasMoreToType() && CurrentGlyph < int32_t(Rows[size_t(CurrentRow)]->Children.size()))
                    next = Rows[size_t(CurrentRow)]->Children[size_t(CurrentGlyph)];
                // Consecutive event glyphs are gathered into one tab-separated batch. Typing stops
                // at the last of them or at one with EndFlag, and a non-empty batch blocks further
                // typing until it fires.
                if (event.EndFlag || !next || next->GetKind() != gkEvent) {
                    EventCollected = true;
                    break;
                }
            } else if (kind == gkImg) {
                typedText += '*';
            } else if (dynamic_cast<const TWdChar*>(g)) {
                typedText += g->GetText();
            }
        }
    }

    // The accumulator counts time times 256, so dividing by the fade time gives alpha units.
    // Example: fade time 500 and a = 16 give 4096/500 = 8 units, with 96 carried to the next
    // frame. A fade time of 0 or less shows glyphs at once.
    FadeAccumulator += a * 256;
    const int64_t fadeTime = w.DrawnFadeTime();
    const int64_t step = fadeTime > 0 ? FadeAccumulator / fadeTime : 255;
    if (step > 0) {
        FadeAccumulator = fadeTime > 0 ? FadeAccumulator % fadeTime : 0;
        for (TWdGlyph* g : Fading) {
            g->SetAlpha(int32_t(std::min<int64_t>(int64_t(g->GetAlpha()) + step, 255)));
            g->Invalidate();
        }
        // Glyphs at full alpha leave the list. Anything still in it blocks finishing and events.
        std::erase_if(Fading, [](const TWdGlyph* g) { return g->GetAlpha() > 254; });
    }
    for (TWdGlyph* g : Animated)
        g->Animate(std::max(FrameDelta, 0));

    // `finished` is reported on one frame only; Finished keeps it from repeating.
    if (!Finished && !HasMoreToType() && Fading.empty() && PendingEvents.empty()) {
        Finished = true;
        finished = true;
    }
    if (!PendingEvents.empty() && Fading.empty()) {
        const std::vector<std::string> events = SplitText(PendingEvents, '\t');
        PendingEvents.clear();
        for (const std::string& value : events)
            w.FireEvent(value);
    }
}

void TWdPage::Draw()
{
    ForEachGlyph([](TWdGlyph* g) { g->Draw(); });
}

TWdGlyph* TWdPage::HitTest(int64_t x, int64_t y) const
{
    // The point is turned into page coordinates: the word's origin is taken off and the scroll
    // added.
    const int64_t px = x - Word->OriginX, py = y - Word->OriginY + ScrollPos;
    for (const std::unique_ptr<TWdRow>& row : Rows) {
        if (py < row->Y || py >= row->Y + row->Height) continue;
        for (TWdGlyph* g : row->Children) {
            // Only real, fully shown glyphs that are not floats are hit first.
            if (!g->IsReal() || g->GetAlpha() <= 254 || IsFloat(*g)) continue;
            const int64_t gx = row->X + g->X, gy = row->Y + g->Y;
            if (px >= gx && px < gx + g->Width && py >= gy && py < gy + g->Height) return g;
        }
    }
    // Floats are tried in every row, whatever the row's bounds, because they may reach past their
    // row. They are tried only when nothing else was hit.
    for (const std::unique_ptr<TWdRow>& row : Rows)
        for (TWdGlyph* g : row->Children) {
            if (!IsFloat(*g)) continue;
            const int64_t gx = row->X + g->X, gy = row->Y + g->Y;
            if (px >= gx && px < gx + g->Width && py >= gy && py < gy + g->Height) return g;
        }
    return nullptr;
}

std::string TWdPage::LinkAt(int64_t x, int64_t y) const
{
    const TWdGlyph* g = HitTest(x, y);
    return g ? g->GetLink() : std::string();
}

void TWdPage::SetLinkActive(TWdGlyph* first, bool active)
{
    const std::string link = first->GetLink();
    int32_t at = Word->IndexOfGlyph(first);
    if (at < 0) return;
    Word->BeginRender();
    // The run of glyphs that share the link, from `first` onward in the word's order, is set
    // active. Only glyphs on this page are rendered again.
    for (; at < Word->GetGlyphCount(); ++at) {
        TWdGlyph* g = Word->Glyphs[size_t(at)].get();
        if (g->GetLink() != link) break;
        if (auto* real = dynamic_cast<TWdReal*>(g)) real->Active = active;
        if (g->GetPage() == this) {
            g->Render(false);
            g->Invalidate();
        }
    }
}

void TWdPage::UpdateHover(int64_t x, int64_t y)
{
    Word->DirtyRects.clear();
    TWdGlyph* target = nullptr;
    // Negative coordinates stand for no pointer, which clears the hover.
    if (x >= 0 && y >= 0) {
        TWdGlyph* g = HitTest(x, y);
        if (g && !g->GetLink().empty()) {
            int32_t at = Word->IndexOfGlyph(g);
            // The target is the first glyph of the run sharing the link, so moving inside one link
            // keeps the same target and redraws nothing.
            while (at > 0 && Word->Glyphs[size_t(at - 1)]->GetLink() == g->GetLink())
                --at;
            target = Word->Glyphs[size_t(at)].get();
        }
    }
    if (target == Hovered) return;
    if (Hovered) SetLinkActive(Hovered, false);
    Hovered = target;
    if (Hovered) SetLinkActive(Hovered, true);
}

void TWdPage::SetScroll(int64_t scroll)
{
    if (scroll == ScrollPos) return;
    ScrollPos = scroll;
    // Prepare(false) re-renders at the new scroll without touching the typing state.
    Prepare(false);
    MoveCaret();
}

std::string TWdPage::GetText() const
{
    std::string text;
    for (const std::unique_ptr<TWdRow>& row : Rows)
        text += row->GetText();
    return text;
}

std::string TWdPage::GetPlainText() const
{
    std::string text;
    for (const std::unique_ptr<TWdRow>& row : Rows)
        text += row->GetPlainText();
    return text;
}

void TWdPage::SaveState(TKwBigStream& s) const
{
    // The scroll is clamped to 32 bits. The field order here must match LoadState.
    WriteInt(s, int32_t(std::clamp<int64_t>(ScrollPos, INT32_MIN, INT32_MAX)));
    WriteInt(s, CurrentRow);
    WriteInt(s, CurrentGlyph);
    WriteByte(s, Finished);
    WriteStr(s, PendingEvents);
    ForEachGlyph([&](const TWdGlyph* g) { g->SaveState(s); });
}

void TWdPage::LoadState(TKwBigStream& s)
{
    // The header and every glyph's state are read before anything is checked, so the stream stays
    // in step even when the saved position is thrown away.
    const int32_t scroll = ReadInt(s);
    const int32_t row = ReadInt(s);
    const int32_t glyph = ReadInt(s);
    const bool finished = ReadByte(s) != 0;
    std::string events = ReadStr(s);
    // The page as laid out now must hold the saved position (a finished one: past its last row);
    // else (another face, another width) a finished page shows complete and any other types again.
    const bool fits =
        row >= 0 && row <= int32_t(Rows.size()) && (!finished || row == int32_t(Rows.size())) &&
        (row == int32_t(Rows.size()) ? glyph == 0
                                     : glyph >= 0 && glyph < int32_t(Rows[size_t(row)]->Children.size()));
    ResetPlayback();
    ScrollPos = scroll;
    ForEachGlyph([&](TWdGlyph* g) { g->LoadState(s); });
    // Example: saved at row 5 glyph 3 while the page now has 4 rows. A finished page is shown
    // whole; otherwise every glyph is hidden and the pending events are dropped, so the page types
    // again from the start.
    if (!fits) {
        if (finished) {
            ShowAll();
        } else {
            ForEachGlyph([](TWdGlyph* g) { g->SetAlpha(0); });
        }
        return;
    }
    CurrentRow = row;
    CurrentGlyph = glyph;
    Finished = finished;
    PendingEvents = std::move(events);
    // Glyphs already visible resume their animations.
    ForEachGlyph([&](TWdGlyph* g) {
        if (g->IsAnimated() && g->GetAlpha() > 0) {
            Animated.push_back(g);
            g->StartAnimation();
        }
    });
    MoveCaret();
}

void TWdPage::SaveTiming(TKwBigStream& s) const
{
    WriteInt64(s, Budget);
    WriteInt64(s, FadeAccumulator);
    WriteByte(s, EventCollected);
    // The page state stores a glyph still fading as shown: here is where its fade stands.
    std::vector<int32_t> positions(Fading.size(), -1);
    int32_t at = 0;
    ForEachGlyph([&](const TWdGlyph* g) {
        for (size_t i = 0; i < Fading.size(); ++i)
            if (Fading[i] == g) positions[i] = at;
        ++at;
    });
    WriteInt(s, int32_t(Fading.size()));
    for (size_t i = 0; i < Fading.size(); ++i) {
        WriteInt(s, positions[i]);
        WriteInt(s, Fading[i]->GetAlpha());
    }
}

void TWdPage::LoadTiming(TKwBigStream& s)
{
    const int64_t budget = ReadInt64(s);
    const int64_t accumulator = ReadInt64(s);
    const bool collected = ReadByte(s) != 0;
    const int32_t fadingCount = ReadInt(s);
    CheckCount(s, fadingCount, 8);
    // Every entry is read before any check, so a rejected record still leaves the stream past it.
    std::vector<std::pair<int32_t, int32_t>> fading(size_t(fadingCount), {0, 0});
    for (auto& [position, alpha] : fading) {
        position = ReadInt(s);
        alpha = ReadInt(s);
    }
    // Values no typing run can reach are dropped: waits are 32-bit, the accumulator stays below
    // one fade step, a fading glyph is a character or an image of this page.
    if (budget < -(int64_t(1) << 40) || budget > (int64_t(1) << 40) || accumulator < 0 ||
        accumulator > (int64_t(1) << 40))
        return;
    std::vector<TWdGlyph*> glyphs;
    ForEachGlyph([&](TWdGlyph* g) { glyphs.push_back(g); });
    std::vector<TWdGlyph*> restored;
    for (const auto& [position, alpha] : fading) {
        // Any entry out of range, at full alpha (such a glyph has left Fading), not real or
        // repeated makes the whole record be ignored, and the current timing stays as it was.
        if (position < 0 || size_t(position) >= glyphs.size() || alpha < 0 || alpha > 254) return;
        TWdGlyph* g = glyphs[size_t(position)];
        if (!g->IsReal() || std::find(restored.begin(), restored.end(), g) != restored.end()) return;
        restored.push_back(g);
    }
    Budget = budget;
    FadeAccumulator = accumulator;
    EventCollected = collected;
    Fading = restored;
    for (size_t i = 0; i < restored.size(); ++i)
        restored[i]->SetAlpha(fading[i].second);
}

} // namespace ruko
