/*
 * Drives the message window: it composes text into pages through the window's TKwWord document,
 * plays the current page one Step at a time and draws it in Paint. SetText and SetIndex reset
 * scrolling, post the play-start event and set Dirty and Restart. Step then waits out StartDelay
 * and any pending play-start event before preparing and typing the page. It posts playing and
 * play-end events and commits read marks once a page finishes. Pointer input goes to the page for
 * link hover and clicks, and GetOwn and SetOwn map script properties onto the window and its
 * document.
 */
#include "components/message.h"

#include "base/error.h"
#include "base/text.h"
#include "components/baselist.h"
#include "records/readmarks.h"
#include "words/markup.h"

#include <algorithm>

namespace ruko {

TRukoMes::TRukoMes(TRukoBaseList* owner) : TRukoControl(owner)
{
    // Markup events raised by the document are forwarded as the notify event.
    Word.OnEvent = [this](TKwWord&, const std::string& value) { NotifyEvent(value); };
}

TRukoMes::~TRukoMes()
{
    Pages.clear(); // before the document they lay out
}

TWdPage* TRukoMes::CurrentPage() const
{
    // Both −1 (the start value, and the value after Recompose) and any index past the pages give
    // no page.
    return PageIndex >= 0 && PageIndex < GetCount() ? Pages[size_t(PageIndex)].get() : nullptr;
}

void TRukoMes::SyncGeometry()
{
    // Pushes the speed and both pause flags into the document; Step calls this before each typing
    // step, so property changes apply on the next Step.
    Word.SpeedFactor = TextDelay;
    Word.Paused = Paused || TextPaused;
}

void TRukoMes::ClearPages()
{
    Pages.clear();
    // Negative window sizes are laid out as zero.
    Word.Width = std::max(Width, 0);
    Word.PageHeight = std::max(Height, 0);
    SyncGeometry();
}

void TRukoMes::Compose(const std::string& text)
{
    ClearPages();
    std::string error;
    // On a markup fault, the glyphs parsed before it are still evaluated and laid out, and the
    // error is raised only once Pages holds them.
    try {
        Word.SetText(SplitLines(text));
    } catch (const ERukoError& e) {
        error = e.what(); // what was made before the fault is still shown
    }
    Word.EvaluateRange(0, Word.GetGlyphCount() - 1, false);
    Word.Layout(Pages);
    if (!error.empty()) RaiseError(error);
}

void TRukoMes::SetText(const std::string& text)
{
    // A plain text is not recorded: read marks are off, the message data is cleared, and the
    // pending history is committed before the view changes.
    Invalidate();
    ReadRecord = false;
    MesData.ClearEntries();
    Text = text;
    CommitHistory();
    HistoryStart = 0;
    ScrollY = 0;
    PageIndex = 0;
    Compose(text);
    // With no pages, the window stays at index 0 with no page, is not dirty, and no start event is
    // posted.
    if (Pages.empty()) return;
    Dirty = Restart = true;
    PostPlayStart();
}

std::string TRukoMes::GetText() const
{
    const TWdPage* page = CurrentPage();
    return page ? page->GetText() : std::string();
}

void TRukoMes::SetIndex(int32_t index)
{
    // Out-of-range indices and the current index are ignored, so no start event is repeated.
    if (index < 0 || index >= GetCount() || index == PageIndex) return;
    // The previous page's pending history entry is committed before the new page is noted.
    if (CurrentPage()) CommitHistory();
    PageIndex = index;
    ScrollY = 0;
    PostPlayStart();
    NoteShownPage();
    // The index was checked above, so a page exists here.
    CurrentPage()->ResetPlayback();
    Dirty = Restart = true;
    Invalidate();
}

bool TRukoMes::IsPlaying() const
{
    const TWdPage* page = CurrentPage();
    // True while more pages follow or the current page has not finished; on page 2 of 3 it stays
    // true even after that page finishes.
    return page && (PageIndex < GetCount() - 1 || !page->Finished);
}

bool TRukoMes::PageRead() const
{
    if (!ReadRecord || PageName.empty()) return false;
    const TRukoReadList* marks = Host().ReadMarks();
    return marks && marks->IsRead(PageName, CommandPos, PageIndex);
}

void TRukoMes::ArmReadMark()
{
    TRukoReadList* marks = Host().ReadMarks();
    // The pending mark is keyed by window name, page name, page index and command position; Step
    // commits it when the page finishes.
    if (ReadRecord && !PageName.empty() && marks && CurrentPage())
        marks->SetPending(Name, PageName, PageIndex, CommandPos);
}

void TRukoMes::PostPlayStart()
{
    // The host is told even when no script handles the event.
    const bool read = PageRead();
    Host().PageStarted(*this, read);
    if (OnPlayStart.empty()) return;
    Post(OnPlayStart, PR_ONPLAYSTART, {read ? "1" : "0"});
    // Typing then skips one Step, in addition to waiting for the event to be handled.
    StartDelay = 1;
}

void TRukoMes::NotifyEvent(const std::string& text)
{
    if (!OnNotify.empty()) Post(OnNotify, PR_ONNOTIFY, SplitLines(text));
}

void TRukoMes::ApplyPause()
{
    SyncGeometry();
}

int TRukoMes::Step()
{
    // A nonzero result from the base step is passed on, and the window does nothing more this
    // step.
    if (int result = TRukoControl::Step()) return result;
    if (StartDelay >= 1) {
        --StartDelay;
        return 0;
    }
    // Typing waits until the posted play-start event has been handled.
    if (EventPending(PR_ONPLAYSTART)) return 0;
    TWdPage* page = CurrentPage();
    if (!page) return 0;
    SyncGeometry();
    // Restart, set by SetText, SetIndex and Rebuild, starts playback over; a redraw from a
    // property change prepares the page again but keeps its playback.
    if (Dirty) {
        page->SetScroll(ScrollY);
        page->Prepare(Restart);
        Dirty = Restart = false;
    }
    bool finished = false;
    std::string typed;
    page->Type(finished, typed);
    if (!typed.empty() && !OnPlaying.empty()) Post(OnPlaying, PR_ONPLAYING, {typed});
    // When Type reports the page finished, the window's pending read mark is committed, the host
    // is told and play-end is posted.
    if (finished) {
        if (TRukoReadList* marks = Host().ReadMarks()) marks->Commit(Name);
        Host().PageShown(*this);
        if (!OnPlayEndCommand.empty()) Post(OnPlayEndCommand, PR_ONPLAYEND);
    }
    if (!Word.DirtyRects.empty() && GetVisible()) Invalidate();
    return 0;
}

void TRukoMes::Paint(TCustomDIBX& surface)
{
    TWdPage* page = CurrentPage();
    // A dirty page is not drawn until Step has prepared it.
    if (GetVisible() && page && !Dirty) {
        const TRect drawn = GetDrawRect();
        const TRect clip = surface.ClipRect.IsEmpty() ? drawn : IntersectRect(drawn, surface.ClipRect);
        if (!clip.IsEmpty()) {
            Word.DisplaySurface = &surface;
            // The glyph surface is prepared again without restarting playback when the target's
            // pixel format differs.
            if (Word.GlyphSurface.PixelFormat() != surface.PixelFormat()) page->Prepare(false);
            Word.OriginX = drawn.Left;
            Word.OriginY = drawn.Top;
            Word.ClipRect = clip;
            page->Draw();
            // The surface is only valid during this call, so the pointer is cleared after drawing.
            Word.DisplaySurface = nullptr;
        }
    }
    PaintChildren(surface);
}

void TRukoMes::Highlight(int32_t x, int32_t y)
{
    TWdPage* page = CurrentPage();
    page->UpdateHover(x, y);
    // A repaint is requested only when the hover change left regions to redraw.
    if (!Word.DirtyRects.empty()) Invalidate();
}

void TRukoMes::MouseMove(int32_t x, int32_t y)
{
    TWdPage* page = CurrentPage();
    if (!page) return TRukoControl::MouseMove(x, y);
    if (!GetVisible()) return;
    // While paused or still typing, hover is reset with (−1, −1) so links do not light up.
    const bool still = Paused || page->HasMoreToType();
    Highlight(still ? -1 : x, still ? -1 : y);
}

void TRukoMes::MouseLeave(TRukoControl* next)
{
    if (!CurrentPage()) return TRukoControl::MouseLeave(next);
    Highlight(-1, -1);
}

void TRukoMes::LButtonDown(int32_t x, int32_t y)
{
    TWdPage* page = CurrentPage();
    const std::string link = page ? page->LinkAt(x, y) : std::string();
    // Falls back to the base click when there is no link handler, no link under the pointer, or a
    // link event already waiting, so one click posts at most one link event.
    if (OnLink.empty() || link.empty() || EventPending(PR_ONLINK)) return TRukoControl::LButtonDown(x, y);
    // The whole link comes first, then each of its lines; a two-line link gives three arguments.
    std::vector<std::string> args{link};
    for (std::string& line : SplitLines(link))
        args.push_back(std::move(line));
    Post(OnLink, PR_ONLINK, args);
    if (TRukoBase* base = GetBase()) base->LClick = false;
}

TRukoControl* TRukoMes::HitTest(int32_t x, int32_t y, uint32_t acceptedMask)
{
    TRukoControl* hit = TRukoControl::HitTest(x, y, acceptedMask);
    if (hit != this || !CaptureLink) return hit;
    // Only the links take the pointer: elsewhere clicks pass to what lies below.
    const TWdPage* page = CurrentPage();
    return page && !page->LinkAt(x, y).empty() ? this : nullptr;
}

bool TRukoMes::GetOwn(int id, TCustomParam& t)
{
    switch (id) {
    case PR_TEXT:
        return t.SetStr(GetText()), true;
    case PR_INDEX:
        return t.SetInt(PageIndex), true;
    case PR_COUNT:
        return t.SetInt(GetCount()), true;
    case PR_PLAYING:
        return t.SetFlag(IsPlaying()), true;
    case PR_TEXTDELAY:
        return t.SetInt(TextDelay), true;
    case PR_DELAY:
        return t.SetInt(Word.FadeTime), true;
    case PR_FONTNAME:
        return t.SetStr(Word.DefaultFont), true;
    case PR_FONTHEIGHT:
        return t.SetInt(Word.DefaultSize), true;
    case PR_LINESPACE:
        return t.SetInt(Word.LineSpacing), true;
    case PR_FONTCOLOR:
        return t.SetInt(Word.TextColor), true;
    case PR_FONTLINKCOLOR:
        return t.SetInt(Word.LinkColor), true;
    case PR_FONTHOVERCOLOR:
        return t.SetInt(Word.ActiveLinkColor), true;
    case PR_FONTBORDERCOLOR:
        return t.SetInt(Word.BorderColor), true;
    case PR_FONTSHADOWCOLOR:
        return t.SetInt(Word.ShadowColor), true;
    case PR_FONTBORDER:
        return t.SetInt(Word.DefaultBorder), true;
    case PR_FONTSHADOW:
        return t.SetInt(Word.DefaultShadow), true;
    case PR_ANTIALIAS:
        // Any quality above 0 is reported as on.
        return t.SetFlag(Word.FontQuality > 0), true;
    case PR_ALPHA:
        return t.SetInt(Word.ImageAlpha), true;
    case PR_FONTCHANGEABLED:
        return t.SetFlag(Word.FontChangeable), true;
    case PR_CARETX:
        return t.SetInt(Word.CaretX), true;
    case PR_CARETY:
        return t.SetInt(Word.CaretY), true;
    case PR_CARETHEIGHT:
        return t.SetInt(Word.CaretHeight), true;
    case PR_ONPLAYING:
        return t.SetStr(OnPlaying), true;
    case PR_ONPLAYSTART:
        return t.SetStr(OnPlayStart), true;
    case PR_ONPLAYEND:
        return t.SetStr(OnPlayEndCommand), true;
    case PR_ONIDLE:
        return t.SetStr(OnIdleCommand), true;
    case PR_ONLINK:
        return t.SetStr(OnLink), true;
    case PR_ONNOTIFY:
        return t.SetStr(OnNotify), true;
    case PR_PAUSED:
        return t.SetFlag(Paused), true;
    case PR_TEXTPAUSED:
        return t.SetFlag(TextPaused), true;
    case PR_SCROLLY:
        return t.SetInt(ScrollY), true;
    case PR_CAPTURELINK:
        return t.SetFlag(CaptureLink), true;
    default:
        return TRukoControl::GetOwn(id, t);
    }
}

bool TRukoMes::SetOwn(int id, const TCustomParam& v)
{
    // Properties that change how glyphs render need the page prepared again, and Dirty makes Step
    // do that.
    auto redraw = [this] {
        Dirty = true;
        Invalidate();
    };
    switch (id) {
    case PR_TEXT:
        SetText(v.GetStr());
        return true;
    case PR_INDEX:
        SetIndex(v.GetInt());
        return true;
    case PR_TEXTDELAY:
        TextDelay = v.GetInt();
        SyncGeometry();
        return true;
    case PR_DELAY:
        // Negative fade times are stored as 0.
        Word.FadeTime = std::max(v.GetInt(), 0);
        return true;
    case PR_FONTNAME:
        // Ignored while FontChangeable is off, though the property still reports success.
        if (Word.FontChangeable) Word.DefaultFont = v.GetStr();
        return true;
    case PR_FONTHEIGHT:
        // These only change the document's settings; nothing here marks the page dirty or lays it
        // out again.
        Word.DefaultSize = v.GetInt();
        return true;
    case PR_LINESPACE:
        Word.LineSpacing = v.GetInt();
        return true;
    case PR_FONTCOLOR:
        Word.TextColor = v.GetInt();
        return true;
    case PR_FONTLINKCOLOR:
        Word.LinkColor = v.GetInt();
        return true;
    case PR_FONTHOVERCOLOR:
        Word.ActiveLinkColor = v.GetInt();
        return true;
    case PR_FONTBORDERCOLOR:
        Word.BorderColor = v.GetInt();
        return true;
    case PR_FONTSHADOWCOLOR:
        Word.ShadowColor = v.GetInt();
        return true;
    case PR_FONTBORDER:
        Word.DefaultBorder = v.GetInt();
        return true;
    case PR_FONTSHADOW:
        Word.DefaultShadow = v.GetInt();
        return true;
    case PR_ANTIALIAS:
        // Turning smoothing on sets quality 3, and turning it off sets 0.
        Word.FontQuality = v.GetFlag() ? 3 : 0;
        redraw();
        return true;
    case PR_ALPHA:
        Word.ImageAlpha = v.GetInt();
        Invalidate();
        return true;
    case PR_FONTCHANGEABLED:
        Word.FontChangeable = v.GetFlag();
        redraw();
        return true;
    case PR_ONPLAYING:
        return OnPlaying = v.GetStr(), true;
    case PR_ONPLAYSTART:
        return OnPlayStart = v.GetStr(), true;
    case PR_ONPLAYEND:
        return OnPlayEndCommand = v.GetStr(), true;
    case PR_ONIDLE:
        return OnIdleCommand = v.GetStr(), true;
    case PR_ONLINK:
        return OnLink = v.GetStr(), true;
    case PR_ONNOTIFY:
        OnNotify = v.GetStr();
        // The document raises events while typing only when a notify handler exists.
        Word.EventsWhileTyping = !OnNotify.empty();
        return true;
    case PR_PAUSED:
        Paused = v.GetFlag();
        ApplyPause();
        return true;
    case PR_TEXTPAUSED:
        TextPaused = v.GetFlag();
        ApplyPause();
        return true;
    case PR_SCROLLY:
        // Without a page the value is only stored; SetText and SetIndex later reset it to 0.
        ScrollY = v.GetInt();
        if (TWdPage* page = CurrentPage()) {
            page->SetScroll(ScrollY);
            Invalidate();
        }
        return true;
    case PR_CAPTURELINK:
        return CaptureLink = v.GetFlag(), true;
    default:
        return TRukoControl::SetOwn(id, v);
    }
}

} // namespace ruko
