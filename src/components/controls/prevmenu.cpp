/*
 * Shows a menu of picture buttons read from a menu file; each button is a TRukoPrevImages child,
 * and it may get a second child for its preview picture. Per-button enabled, visible and selected
 * flags choose which of the button's files each picture shows. Nonzero groups make buttons
 * selectable: a positive group keeps one visible member selected, and a negative group lets
 * members toggle off. Pointer moves and arrow keys change the hovered button, swapping in and out
 * pictures and posting map-in and map-out commands. A click posts the select command and may start
 * settle animations, which Busy counts; Finish runs when the last one ends, whether AnimationEnded
 * reports it or Step's CheckSettling finds it. Loading a record rebuilds the buttons from the
 * source file and then reapplies the saved flags.
 */
#include "components/prevmenu.h"

#include "archive/vrfiles.h"
#include "base/error.h"
#include "base/namederror.h"
#include "base/numbers.h"
#include "base/text.h"
#include "components/baselist.h"
#include "graphics/bromcache.h"
#include "io/fields.h"

#include <algorithm>
#include <cstdio>

namespace ruko {

namespace {

// Virtual key codes: the arrows move the hover, and Enter and Space click.
constexpr int32_t VkEnter = 13, VkSpace = 32, VkLeft = 37, VkUp = 38, VkRight = 39, VkDown = 40;

// Buttons are hit as any picture under the pointer would be, whatever the press.
constexpr uint32_t ButtonHitMask = (1u << IM_NONE) | (1u << IM_CLICK) | (1u << IM_LCLICK) | (1u << IM_RCLICK);

// Sound files are matched by extension and are never held in the picture cache.
bool IsSoundName(const std::string& name)
{
    for (const char* ext : {".ogg", ".wav", ".mid", ".midi", ".wma", ".mp3", ".asf"})
        if (HasExtension(name, ext)) return true;
    return false;
}

// Compares with SameText rather than ==; it keeps the held-name lists free of duplicates.
bool HoldsName(const std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& held : names)
        if (SameText(held, name)) return true;
    return false;
}

} // namespace

// --- pictures -----------------------------------------------------------------------------------

void TRukoPrevImages::SetSource(const std::string& name)
{
    // A new source starts from default alpha, angle, zoom and flip, with a zero-sized clip kept at
    // the current clip corner; setting the same name keeps all of these.
    if (name != Source) {
        SetAlpha(255);
        SetAngle(0);
        SetZoom(1, 1);
        SetFlip(false, false);
        SetClip(ClipLeft, ClipTop, 0, 0);
    }
    TRukoImages::SetSource(name);
    // Sized at once: the pointer may rest on the picture before the next update.
    if (NeedsLayout && NeedsOwnLayout()) Layout();
}

bool TRukoPrevImages::SetOwn(int id, const TCustomParam& v)
{
    // Only the source property goes through this class's SetSource, so property writes get the
    // same reset and immediate layout.
    if (id != PR_SOURCE) return TRukoImages::SetOwn(id, v);
    SetSource(v.GetStr());
    return true;
}

// A repeating picture never ends. A motion ends when the motion says so; otherwise the picture
// must be on its last frame with less than one unit remaining. A picture with no frames never
// counts as ended.
bool TRukoPrevImages::AtEnd() const
{
    if (Repeat()) return false;
    if (HasMotion()) return Motion->Ended();
    const int32_t count = GetCount();
    return count > 0 && FrameIndex == count - 1 && Remaining < 1;
}

TRukoPrevMenu* TRukoPrevImages::Menu() const
{
    // Null when the parent is not a TRukoPrevMenu; Step then reports nothing.
    return dynamic_cast<TRukoPrevMenu*>(Parent);
}

int TRukoPrevImages::Step()
{
    TRukoImages::Step();
    // The menu may give this picture another source or put it aside for deletion.
    if (AtEnd())
        if (TRukoPrevMenu* menu = Menu()) menu->AnimationEnded(*this);
    return 0;
}

// --- the button list ----------------------------------------------------------------------------

TPrevMenuList::~TPrevMenuList()
{
    // With no list, only the cache holds are released; the pictures go with the menu as its
    // children.
    Clear(nullptr);
}

// Records each name once, even when it is skipped or fails, so it is not tried again until Clear.
// Only existing files that are neither .rmt nor sound files are acquired. Each hold keeps its
// cache, so Clear releases it from the cache that gave it.
void TPrevMenuList::Hold(TBromCollection* cache, const std::vector<std::string>& names)
{
    if (!cache) return;
    for (const std::string& name : names) {
        if (HoldsName(HeldNames, name)) continue;
        HeldNames.push_back(name);
        if (HasExtension(name, ".rmt") || IsSoundName(name) || !cache->Exists(name)) continue;
        try {
            held_.emplace_back(&cache->Acquire(this, name, false, false), cache);
        } catch (const ERukoError&) {
            // A picture that cannot be read is read (and refused) again by the image showing it.
        }
    }
}

void TPrevMenuList::Clear(TRukoBaseList* list)
{
    // With a list, every preview and button picture that still resolves through it is freed before
    // the handles are dropped.
    if (list)
        for (const std::vector<TComponentHandle>* handles : {&Previews, &Images})
            for (TComponentHandle h : *handles)
                if (TRukoObject* obj = list->Resolve(h)) list->FreeComponent(obj);
    Images.clear();
    Previews.clear();
    Data.clear();
    for (auto& [item, cache] : held_)
        cache->Release(*item, this);
    held_.clear();
    HeldNames.clear();
}

// --- building -----------------------------------------------------------------------------------

TRukoPrevMenu::TRukoPrevMenu(TRukoBaseList* owner) : TRukoControl(owner) {}

// The pictures are children: they go with the menu. Only the cache holds are released here.
TRukoPrevMenu::~TRukoPrevMenu() = default;

void TRukoPrevMenu::SetSource(const std::string& name)
{
    // Setting the same name does nothing. Any other name discards all buttons, pending settle
    // animations, hover, press state and flags.
    if (name == Source) return;
    Source = name;
    Invalidate();
    Items.Clear(Owner);
    settling_.clear();
    Busy = 0;
    Hover = -1;
    PressedIndex = -1;
    EnabledFlags.clear();
    VisibleFlags.clear();
    SelectedFlags.clear();
    // An empty or missing file leaves a zero-sized menu with no buttons rather than raising an
    // error.
    if (name.empty() || !Host().FileExists(name)) {
        SetBounds(Left, Top, 0, 0);
        return;
    }
    Build(name);
    Invalidate();
}

void TRukoPrevMenu::Build(const std::string& name)
{
    bool newer = false;
    TContSelList file;
    // Parse errors are rethrown with the file's source name attached; any load or parse error
    // first collapses the menu to zero size and then reaches the caller.
    try {
        std::vector<uint8_t> bytes = Host().LoadFile(name);
        try {
            file = ReadMenuFile(bytes, newer);
        } catch (const ERukoError& e) {
            RaiseNamedError(Host().SourceOf(name), e);
        }
    } catch (const ERukoError&) {
        SetBounds(Left, Top, 0, 0);
        throw;
    }
    // ReadMenuFile sets newer; only a warning is shown, and the buttons are still built.
    if (newer)
        Host().Warn(
            Utf8ToCp932("このファイルは使用しているプログラムより新しいバージョンで保存されているため\r\n"
                        "正常に読み込めない場合があります"));
    // The folder keeps its trailing backslash: "menu\top.x" gives "menu\". A name without a
    // backslash gives an empty folder, so relative names stay as they are.
    const size_t cut = name.find_last_of('\\');
    MakeButtons(file, cut == std::string::npos ? std::string() : name.substr(0, cut + 1));
}

void TRukoPrevMenu::MakeButtons(const TContSelList& file, const std::string& folder)
{
    SetBounds(Left, Top, std::clamp(file.Width, 0, MaxComponentSize),
              std::clamp(file.Height, 0, MaxComponentSize));
    // Empty names stay empty, so a missing file slot remains empty after resolving.
    auto resolve = [&](const std::string& n) { return n.empty() ? n : ExpandRelativePath(n, folder); };
    const std::string prefix = std::string(1, SOH) + Name + std::string(1, SOH);
    std::vector<std::string> names;
    for (size_t i = 0; i < file.Buttons.size(); ++i) {
        const TContSelButton& b = file.Buttons[i];
        TRukoPrevMenuData data;
        for (size_t f = 0; f < MenuFileCount; ++f) {
            data.Files[f] = resolve(b.Files[f]);
            const std::string& held = data.Files[f];
            // names gets each distinct file once, plus the film files an .rmt lists, for Hold
            // after the loop.
            if (held.empty() || HoldsName(names, held)) continue;
            names.push_back(held);
            if (HasExtension(held, ".rmt")) Host().ListFilmFiles(held, names);
        }
        data.DownOnPrevRepeat = b.DownOnPrevRepeat;
        data.DownOffPrevRepeat = b.DownOffPrevRepeat;
        data.PrevLeft = std::clamp(b.PrevLeft, -MaxComponentCoord, MaxComponentCoord);
        data.PrevTop = std::clamp(b.PrevTop, -MaxComponentCoord, MaxComponentCoord);
        data.Name = b.Name;
        data.Index = int32_t(i);
        data.Group = b.Group;

        // The three Items vectors grow together, so index i is button i in each; a preview handle
        // of 0 means no preview.
        auto made = std::make_unique<TRukoPrevImages>(Owner);
        TRukoPrevImages* image = made.get();
        image->Name = Owner->MakeUniqueName(prefix);
        image->Left = std::clamp(b.Left, -MaxComponentCoord, MaxComponentCoord);
        image->Top = std::clamp(b.Top, -MaxComponentCoord, MaxComponentCoord);
        image->SubPriority = int32_t(i);
        Owner->Register(image);
        InsertChild(std::move(made));
        Items.Images.push_back(image->Handle);
        Items.Previews.push_back(0);
        Items.Data.push_back(std::move(data));
        // Data is pushed before this because the source is read back from Items.Data.back().
        image->SetSource(Items.Data.back().File(mfPath));
        image->SetRepeat(true);
        image->CaptureMask = b.CapMask != 0;
        image->CapMaskLevel = b.CapMaskLevel;
        image->Cursor = Items.Data.back().File(mfCursor);
        image->Invalidate();
    }
    Items.Hold(Host().Pictures(), names);
    const size_t count = Items.Data.size();
    // Every button starts enabled, visible and unselected.
    EnabledFlags.assign(count, 1);
    VisibleFlags.assign(count, 1);
    SelectedFlags.assign(count, 0);
    std::vector<int32_t> groupsSeen;
    // The first button of each positive group is selected; all other group members are explicitly
    // unselected, which also shows their off previews. With groups 1, 1, -2, button 0 is selected
    // and buttons 1 and 2 are not.
    for (int32_t i = 0; i < Count(); ++i) {
        const int32_t group = Items.Data[size_t(i)].Group;
        if (group == 0) continue;
        const bool first = std::find(groupsSeen.begin(), groupsSeen.end(), group) == groupsSeen.end();
        if (first) groupsSeen.push_back(group);
        SetSelected(i, group > 0 && first);
    }
}

TRukoPrevImages* TRukoPrevMenu::ButtonImage(int32_t i) const
{
    // Null for an index out of range, a missing owner, or a handle that no longer resolves to a
    // TRukoPrevImages.
    if (!Valid(i) || !Owner) return nullptr;
    return dynamic_cast<TRukoPrevImages*>(Owner->Resolve(Items.Images[size_t(i)]));
}

TRukoPrevImages* TRukoPrevMenu::PreviewImage(int32_t i) const
{
    if (!Valid(i) || !Owner) return nullptr;
    return dynamic_cast<TRukoPrevImages*>(Owner->Resolve(Items.Previews[size_t(i)]));
}

// --- item states --------------------------------------------------------------------------------

bool TRukoPrevMenu::GetEnabled(int32_t i) const
{
    return Valid(i) && EnabledFlags[size_t(i)];
}

bool TRukoPrevMenu::GetVisible(int32_t i) const
{
    return Valid(i) && VisibleFlags[size_t(i)];
}

int32_t TRukoPrevMenu::GetGroupIndex(int32_t i) const
{
    return Valid(i) ? Items.Data[size_t(i)].Group : 0;
}

std::string TRukoPrevMenu::GetItemText(int32_t i) const
{
    return Valid(i) ? Items.Data[size_t(i)].Name : std::string();
}

int32_t TRukoPrevMenu::IndexOfName(const std::string& name) const
{
    for (int32_t i = 0; i < Count(); ++i)
        if (Items.Data[size_t(i)].Name == name) return i;
    return -1;
}

// Selection is derived, not just the flag. Group 0 and hidden buttons are never selected; an index
// out of range has group 0, so no flag is indexed. A flagged button is selected unless an earlier
// visible member of its group is flagged too. An unflagged button is selected only in a positive
// group, as its first visible member, when no other visible member is flagged. With group 1 on
// buttons 2, 5 and 7 and none flagged, 2 is selected; flag 5 and only 5 is.
bool TRukoPrevMenu::GetSelected(int32_t i) const
{
    const int32_t group = GetGroupIndex(i);
    if (group == 0 || !VisibleFlags[size_t(i)]) return false;
    auto sameGroup = [&](int32_t j) { return j != i && Items.Data[size_t(j)].Group == group; };
    if (SelectedFlags[size_t(i)]) {
        // A hidden button's flag does not count: it would leave the group without a selection.
        for (int32_t j = 0; j < i; ++j)
            if (sameGroup(j) && SelectedFlags[size_t(j)] && VisibleFlags[size_t(j)]) return false;
        return true;
    }
    if (group < 0) return false;
    for (int32_t j = 0; j < Count(); ++j)
        if (sameGroup(j) && VisibleFlags[size_t(j)] && (j < i || SelectedFlags[size_t(j)])) return false;
    return true;
}

int32_t TRukoPrevMenu::SelectedOfGroup(int32_t i) const
{
    // Returns the other selected member of i's group, or -1. For i out of range the group is 0,
    // nothing is selected, and the result is -1.
    const int32_t group = GetGroupIndex(i);
    for (int32_t j = 0; j < Count(); ++j)
        if (j != i && Items.Data[size_t(j)].Group == group && GetSelected(j)) return j;
    return -1;
}

const std::string& TRukoPrevMenu::PlainImage(int32_t i) const
{
    // i must be valid. The disabled picture is used only when the button is disabled and that file
    // is given.
    const TRukoPrevMenuData& d = Items.Data[size_t(i)];
    return EnabledFlags[size_t(i)] || d.File(mfDisImage).empty() ? d.File(mfPath) : d.File(mfDisImage);
}

// The picture for a button the pointer is not moving on. The order is down-in, then down, then in,
// then plain; a hidden button gets an empty source.
std::string TRukoPrevMenu::RestImage(int32_t i) const
{
    if (!GetVisible(i)) return {};
    const TRukoPrevMenuData& d = Items.Data[size_t(i)];
    const bool enabled = EnabledFlags[size_t(i)], selected = GetSelected(i), hovered = Hover == i;
    if (enabled && selected && hovered && !d.File(mfDownInImage).empty()) return d.File(mfDownInImage);
    if (enabled && selected && !d.File(mfDownImage).empty()) return d.File(mfDownImage);
    if (enabled && hovered && !d.File(mfInImage).empty()) return d.File(mfInImage);
    // A disabled button without its own picture shows its normal one.
    return PlainImage(i);
}

void TRukoPrevMenu::ShowImage(int32_t i, const std::string& file, bool repeat)
{
    TRukoPrevImages* image = ButtonImage(i);
    if (!image) return;
    image->SetSource(file);
    image->SetRepeat(repeat);
    image->Invalidate();
}

// An empty file frees any preview and clears its handle. Otherwise the preview is made on first
// use at PrevLeft/PrevTop, and its priority, sub-priority, source and repeat are set on every
// call.
void TRukoPrevMenu::ShowPreview(int32_t i, const std::string& file, int32_t priority, bool repeat)
{
    if (!Valid(i) || !Owner) return;
    TRukoPrevImages* preview = PreviewImage(i);
    if (file.empty()) {
        if (preview) Owner->FreeComponent(preview);
        Items.Previews[size_t(i)] = 0;
        return;
    }
    if (!preview) {
        const TRukoPrevMenuData& d = Items.Data[size_t(i)];
        auto made = std::make_unique<TRukoPrevImages>(Owner);
        preview = made.get();
        preview->Name = Owner->MakeUniqueName(std::string(1, SOH) + Name + std::string(1, SOH));
        preview->Left = d.PrevLeft;
        preview->Top = d.PrevTop;
        preview->SubPriority = i;
        Owner->Register(preview);
        InsertChild(std::move(made));
        Items.Previews[size_t(i)] = preview->Handle;
    }
    preview->SetPriority(priority);
    preview->SetSubPriority(i);
    preview->SetSource(file);
    preview->SetRepeat(repeat);
    preview->Invalidate();
}

void TRukoPrevMenu::SetEnabled(int32_t i, bool f)
{
    // Out-of-range indexes and unchanged values do nothing; the button shows its plain or disabled
    // picture.
    if (!Valid(i) || bool(EnabledFlags[size_t(i)]) == f) return;
    EnabledFlags[size_t(i)] = f;
    ShowImage(i, PlainImage(i), true);
}

void TRukoPrevMenu::SetVisible(int32_t i, bool f)
{
    if (!Valid(i) || bool(VisibleFlags[size_t(i)]) == f) return;
    VisibleFlags[size_t(i)] = f;
    if (TRukoPrevImages* image = ButtonImage(i)) image->SetVisible(f);
    ShowImage(i, RestImage(i), true);
    // Other visible members are redrawn because showing or hiding one can move a positive group's
    // derived selection to another member.
    const int32_t group = GetGroupIndex(i);
    if (group == 0) return;
    for (int32_t j = 0; j < Count(); ++j)
        if (j != i && Items.Data[size_t(j)].Group == group && VisibleFlags[size_t(j)])
            ShowImage(j, RestImage(j), true);
}

void TRukoPrevMenu::SetSelected(int32_t i, bool f)
{
    // Group 0 buttons, including indexes out of range, are ignored.
    if (GetGroupIndex(i) == 0) return;
    if (f) {
        // Selecting first unflags the group's current selection, giving it its plain picture and,
        // if it loops, its off preview.
        const int32_t c = SelectedOfGroup(i);
        if (c >= 0) {
            const TRukoPrevMenuData& cd = Items.Data[size_t(c)];
            SelectedFlags[size_t(c)] = 0;
            ShowImage(c, PlainImage(c), true);
            ShowPreview(c, cd.DownOffPrevRepeat ? cd.File(mfDownOffPrev) : std::string(), 1, true);
        }
    }
    SelectedFlags[size_t(i)] = f;
    const TRukoPrevMenuData& d = Items.Data[size_t(i)];
    ShowImage(i, f && !d.File(mfDownImage).empty() ? d.File(mfDownImage) : PlainImage(i), true);
    // A preview plays only when its repeat flag is set; otherwise the preview is removed.
    const bool repeat = f ? d.DownOnPrevRepeat : d.DownOffPrevRepeat;
    ShowPreview(i, repeat ? d.File(f ? mfDownOnPrev : mfDownOffPrev) : std::string(), 1, true);
}

// --- pointer and clicks -------------------------------------------------------------------------

void TRukoPrevMenu::PostItem(const std::string& command, uint8_t code, int32_t i)
{
    const TRukoPrevMenuData& d = Items.Data[size_t(i)];
    // The arguments are the button's name and its index in the menu file.
    Post(command, code, {d.Name, std::to_string(d.Index)});
}

void TRukoPrevMenu::SetHover(int32_t i)
{
    // Does nothing while a settle animation runs or when the hover does not change. The button
    // being left plays its out picture once and falls back to looping pictures when it has none;
    // the ending out picture is replaced through AnimationEnded. Previews for a button being left
    // use priority 0, those for the button entered use 1.
    if (i == Hover || Busy > 0) return;
    if (Valid(Hover)) {
        const int32_t b = Hover;
        const TRukoPrevMenuData& d = Items.Data[size_t(b)];
        const bool enabled = EnabledFlags[size_t(b)];
        auto has = [&](TMenuFile f) { return !d.File(f).empty(); };
        if (GetSelected(b)) {
            if (has(mfDownOutImage))
                ShowImage(b, d.File(mfDownOutImage), false);
            else if (has(mfDownImage))
                ShowImage(b, d.File(mfDownImage), true);
            else if (enabled || !has(mfDisOutImage))
                ShowImage(b, d.File(mfPath), true);
            else
                ShowImage(b, d.File(mfDisOutImage), false);
            if (has(mfDownOutPrev) || has(mfOutPrev))
                ShowPreview(b, d.File(has(mfDownOutPrev) ? mfDownOutPrev : mfOutPrev), 0, false);
            else
                ShowPreview(b, d.DownOnPrevRepeat ? d.File(mfDownOnPrev) : std::string(), 0, true);
        } else {
            const TMenuFile once = enabled ? mfOutImage : mfDisOutImage;
            if (has(once))
                ShowImage(b, d.File(once), false);
            else
                ShowImage(b, PlainImage(b), true);
            if (enabled && d.Group != 0) {
                if (has(mfOutPrev))
                    ShowPreview(b, d.File(mfOutPrev), 0, false);
                else
                    ShowPreview(b, d.DownOffPrevRepeat ? d.File(mfDownOffPrev) : std::string(), 0, true);
            } else {
                ShowPreview(b, d.File(enabled ? mfOutPrev : mfDisOutPrev), 0, false);
            }
        }
        PostItem(OnMapOut, PR_ONMAPOUT, b);
    }
    // An invalid i only clears the hover after the old button has been handled.
    Hover = Valid(i) ? i : -1;
    if (Hover < 0) return;
    const TRukoPrevMenuData& d = Items.Data[size_t(i)];
    const bool enabled = EnabledFlags[size_t(i)];
    auto first = [&](std::initializer_list<TMenuFile> files) -> std::string {
        for (TMenuFile f : files)
            if (!d.File(f).empty()) return d.File(f);
        return {};
    };
    // A selected button prefers down-in, then down, then its plain or disabled-in picture. Its
    // preview is down-in, then in, then the looping on preview.
    if (GetSelected(i)) {
        std::string picture = first({mfDownInImage, mfDownImage});
        if (picture.empty())
            picture = enabled || d.File(mfDisInImage).empty() ? d.File(mfPath) : d.File(mfDisInImage);
        ShowImage(i, picture, true);
        std::string preview = first({mfDownInPrev, mfInPrev});
        if (preview.empty() && d.DownOnPrevRepeat) preview = d.File(mfDownOnPrev);
        ShowPreview(i, preview, 1, true);
    } else {
        std::string picture = enabled ? first({mfInImage}) : first({mfDisInImage});
        ShowImage(i, picture.empty() ? PlainImage(i) : picture, true);
        std::string preview;
        if (enabled && d.Group != 0) {
            preview = first({mfInPrev});
            if (preview.empty() && d.DownOffPrevRepeat) preview = d.File(mfDownOffPrev);
        } else {
            preview = d.File(enabled ? mfInPrev : mfDisInPrev);
        }
        ShowPreview(i, preview, 1, true);
    }
    PostItem(OnMapIn, PR_ONMAPIN, i);
}

void TRukoPrevMenu::Click()
{
    // Clicks act on the hovered button, not on a position.
    const int32_t i = Hover;
    if (!Valid(i)) return;
    const TRukoPrevMenuData& d = Items.Data[size_t(i)];
    if (d.Group != 0) {
        const bool selected = GetSelected(i);
        if (selected && d.Group > 0) return; // a radio button stays selected
        // A negative group toggles: clicking the selected member unselects it.
        if (selected) {
            SelectedFlags[size_t(i)] = 0;
        } else {
            // The previous selection shows its plain picture and plays its down-out or out preview
            // once; with neither, its off preview loops when DownOffPrevRepeat is set.
            const int32_t c = SelectedOfGroup(i);
            if (c >= 0) {
                const TRukoPrevMenuData& cd = Items.Data[size_t(c)];
                SelectedFlags[size_t(c)] = 0;
                ShowImage(c, PlainImage(c), true);
                std::string preview =
                    !cd.File(mfDownOutPrev).empty() ? cd.File(mfDownOutPrev) : cd.File(mfOutPrev);
                const bool looping = preview.empty() && cd.DownOffPrevRepeat;
                if (looping) preview = cd.File(mfDownOffPrev);
                ShowPreview(c, preview, 1, looping);
            }
            SelectedFlags[size_t(i)] = 1;
        }
        const bool now = SelectedFlags[size_t(i)] != 0;
        // Clearing the source first makes the next SetSource see a changed name, so the picture is
        // reset even when it shows the same file; it plays once, and AnimationEnded then restores
        // the rest picture.
        ShowImage(i, "", false);
        ShowImage(i, now && !d.File(mfDownImage).empty() ? d.File(mfDownImage) : PlainImage(i), false);
        if (now)
            ShowPreview(i, d.File(mfDownOnPrev), 1, d.DownOnPrevRepeat);
        else
            ShowPreview(i, d.File(mfDownOffPrev), 1, d.DownOffPrevRepeat);
    } else {
        // Ungrouped buttons play settle pictures. Each settle picture that is playing joins
        // settling_ with its source, and Busy blocks hover changes and clicks until they end.
        if (!d.File(mfSettleImage).empty()) {
            ShowImage(i, "", false);
            ShowImage(i, d.File(mfSettleImage), false);
            TRukoPrevImages* image = ButtonImage(i);
            // A settle picture with nothing to play has ended at once.
            if (image && !image->Empty() && image->Visible)
                settling_.push_back({image->Handle, image->Source});
            else
                ShowImage(i, RestImage(i), true);
        }
        if (!d.File(mfSettlePrev).empty()) {
            ShowPreview(i, d.File(mfSettlePrev), 1, false);
            TRukoPrevImages* preview = PreviewImage(i);
            if (preview && !preview->Empty())
                settling_.push_back({preview->Handle, preview->Source});
            else
                ShowPreview(i, "", 1, false);
        } else {
            ShowPreview(i, "", 1, false);
        }
        Busy = int32_t(settling_.size());
    }
    // The host selection is set before the select command, which is not posted again while one is
    // still pending.
    Host().SetSelection(d.Name, d.Index);
    if (!EventPending(PR_ONSELECT)) PostItem(OnSelect, PR_ONSELECT, i);
    // With no settle animation the click finishes at once.
    if (Busy == 0) Finish();
}

void TRukoPrevMenu::Finish()
{
    // With AutoScrap the menu deletes itself and no play-end command is posted.
    if (AutoScrapFlag) {
        Delete();
        return;
    }
    if (Valid(Hover)) PostItem(PlayEndCommand, PR_ONPLAYEND, Hover);
}

bool TRukoPrevMenu::PointerOverMenu() const
{
    // True when the base's hovered object is the menu or one of its descendants; false with no
    // base or owner.
    const TRukoBase* base = GetBase();
    if (!base || !Owner) return false;
    const TRukoObject* hovered = Owner->Resolve(base->Hover);
    return hovered == this || IsAncestorOf(hovered);
}

void TRukoPrevMenu::SettleEnded(size_t k)
{
    // Removes entry k. When it was the last one, the click finishes, and the hover is cleared if
    // the pointer has left the menu; SetHover works again because Busy is now 0.
    settling_.erase(settling_.begin() + ptrdiff_t(k));
    Busy = int32_t(settling_.size());
    if (Busy > 0) return;
    Finish();
    if (!PointerOverMenu()) SetHover(-1);
}

// The ended picture is matched by handle. An ended preview is deleted; an ended button picture
// goes back to its rest picture. At most one settle entry ends per call.
void TRukoPrevMenu::AnimationEnded(TRukoPrevImages& image)
{
    const TComponentHandle handle = image.Handle;
    for (int32_t i = 0; i < Count(); ++i) {
        if (Items.Previews[size_t(i)] == handle) {
            // Destroyed at the end of this update: it may be stepping now.
            image.Delete();
            Items.Previews[size_t(i)] = 0;
        } else if (Items.Images[size_t(i)] == handle) {
            ShowImage(i, RestImage(i), true);
        }
    }
    for (size_t k = 0; k < settling_.size(); ++k)
        if (settling_[k].Image == handle) {
            SettleEnded(k);
            break;
        }
}

void TRukoPrevMenu::CheckSettling()
{
    // Ends entries whose picture is gone, pending deletion, hidden, empty or showing another
    // source, covering cases where AnimationEnded never fires. k is not advanced after an entry
    // ends because erasing moves the next entry into k.
    for (size_t k = 0; k < settling_.size();) {
        TRukoObject* obj = Owner ? Owner->Resolve(settling_[k].Image) : nullptr;
        auto* image = dynamic_cast<TRukoPrevImages*>(obj);
        if (image && !Owner->IsPendingDelete(image) && image->Visible && !image->Empty() &&
            image->Source == settling_[k].Source) {
            ++k;
            continue;
        }
        SettleEnded(k);
        // Finish may have deleted the menu, so nothing more is checked.
        if (IsPendingDeleteSelf()) return;
    }
}

int TRukoPrevMenu::Step()
{
    // A nonzero result from the base is returned before settling is checked.
    if (int result = TRukoControl::Step()) return result;
    CheckSettling();
    return 0;
}

int32_t TRukoPrevMenu::ButtonAt(int32_t x, int32_t y)
{
    // Returns the lowest-index button whose own picture is hit with ButtonHitMask, or -1.
    for (int32_t i = 0; i < Count(); ++i) {
        TRukoPrevImages* image = ButtonImage(i);
        if (image && image->HitTest(x, y, ButtonHitMask) == image) return i;
    }
    return -1;
}

TRukoControl* TRukoPrevMenu::HitTest(int32_t x, int32_t y, uint32_t acceptedMask)
{
    // An empty clip rectangle means no clipping.
    if (!GetVisible() || !GetBoundsRect().Contains(x, y)) return nullptr;
    const TRect clip = GetClipRect();
    if (!clip.IsEmpty() && !clip.Contains(x, y)) return nullptr;
    // A button picture answers as the menu itself, so the menu receives the pointer events; this
    // happens only when the accepted mask has the bit for IgnoreMouse.
    if (((acceptedMask >> IgnoreMouse) & 1) && ButtonAt(x, y) >= 0) return this;
    // Other children, such as previews, are searched from last to first and answer for themselves.
    for (size_t i = Children.size(); i-- > 0;) {
        TRukoControl& child = *Children[i];
        if (std::find(Items.Images.begin(), Items.Images.end(), child.Handle) != Items.Images.end()) continue;
        if (TRukoControl* hit = child.HitTest(x, y, acceptedMask)) return hit;
    }
    return nullptr;
}

const std::string& TRukoPrevMenu::GetCursorName() const
{
    // A hovered button's cursor is returned even when it is empty.
    return Valid(Hover) ? Items.Data[size_t(Hover)].File(mfCursor) : Cursor;
}

void TRukoPrevMenu::MouseMove(int32_t x, int32_t y)
{
    SetHover(ButtonAt(x, y));
    TRukoControl::MouseMove(x, y);
}

void TRukoPrevMenu::MouseLeave(TRukoControl* next)
{
    SetHover(-1);
    TRukoControl::MouseLeave(next);
}

void TRukoPrevMenu::LButtonDown(int32_t x, int32_t y)
{
    if (Busy > 0 && !AutoScrapFlag) {
        const int32_t pressed = ButtonAt(x, y);
        // GetEnabled is false for -1, so a press off every button leaves the animation running.
        if (GetEnabled(pressed)) {
            // A press cuts the running click animation short.
            settling_.clear();
            Busy = 0;
            Finish();
            SetHover(pressed);
        }
    }
    // The button under the press is recorded; LButtonUp clicks only if the same button is hovered
    // at release.
    PressedIndex = Hover;
    TRukoControl::LButtonDown(x, y);
}

void TRukoPrevMenu::LButtonUp(int32_t x, int32_t y)
{
    // A paused menu takes no clicks, as other selectable components.
    if (PressedIndex >= 0 && PressedIndex == Hover && !IsDisabled() && !Paused && GetEnabled(Hover) &&
        Busy <= 0)
        Click();
    TRukoControl::LButtonUp(x, y);
}

void TRukoPrevMenu::RButtonDown(int32_t x, int32_t y)
{
    // With RClickScrap the menu deletes itself; the base handler still runs.
    if (RClickScrapFlag) Delete();
    TRukoControl::RButtonDown(x, y);
}

bool TRukoPrevMenu::HandleRightClick()
{
    // Refused when disabled or when IgnoreMouse is neither IM_NONE nor IM_LCLICK; otherwise it
    // clears the host selection, deletes the menu and claims the click.
    if (IsDisabled() || (IgnoreMouse != IM_NONE && IgnoreMouse != IM_LCLICK)) return false;
    Host().SetSelection("", -1);
    Delete();
    return true;
}

void TRukoPrevMenu::KeyRepeat(const std::vector<int32_t>& keys)
{
    // Arrow keys held in keys move the hover through visible buttons, wrapping, and left or up is
    // checked first. With visible buttons {0, 2, 3}, Left from 2 gives 0, then 3; Right from no
    // hover gives 0. Enter and Space need the owner's pressed state.
    auto repeating = [&](int32_t a, int32_t b) { return HasKey(keys, a) || HasKey(keys, b); };
    auto pressed = [&](int32_t k) { return Owner && Owner->WasKeyPressed(k); };
    std::vector<int32_t> shown;
    for (int32_t i = 0; i < Count(); ++i)
        if (VisibleFlags[size_t(i)]) shown.push_back(i);
    const auto at = std::find(shown.begin(), shown.end(), Hover);
    if (repeating(VkLeft, VkUp)) {
        if (!shown.empty()) SetHover(at == shown.end() || at == shown.begin() ? shown.back() : *(at - 1));
    } else if (repeating(VkRight, VkDown)) {
        if (!shown.empty()) SetHover(at == shown.end() || at + 1 == shown.end() ? shown.front() : *(at + 1));
    } else if ((pressed(VkSpace) || pressed(VkEnter)) && GetEnabled(Hover) && Busy <= 0 && !Paused) {
        Click();
    }
    TRukoControl::KeyRepeat(keys);
}

// --- properties and record ----------------------------------------------------------------------

bool TRukoPrevMenu::GetOwn(int id, TCustomParam& t)
{
    switch (id) {
    case PR_SOURCE:
        return t.SetStr(Source), true;
    case PR_PAUSED:
        return t.SetFlag(Paused), true;
    case PR_ONPLAYEND:
        return t.SetStr(PlayEndCommand), true;
    case PR_COUNT:
        return t.SetInt(Count()), true;
    case PR_TEXT: {
        // The button names joined with CRLF, with no trailing separator.
        std::string text;
        for (int32_t i = 0; i < Count(); ++i)
            text += (i ? "\r\n" : "") + Items.Data[size_t(i)].Name;
        return t.SetStr(text), true;
    }
    case PR_AUTOSCRAP:
        return t.SetFlag(AutoScrapFlag), true;
    case PR_ONSELECT:
        return t.SetStr(OnSelect), true;
    case PR_RCLICKSCRAP:
        return t.SetFlag(RClickScrapFlag), true;
    case PR_ONMAPIN:
        return t.SetStr(OnMapIn), true;
    case PR_ONMAPOUT:
        return t.SetStr(OnMapOut), true;
    case PR_ONIDLE:
        return t.SetStr(IdleCommand), true;
    default:
        return TRukoControl::GetOwn(id, t);
    }
}

bool TRukoPrevMenu::SetOwn(int id, const TCustomParam& v)
{
    switch (id) {
    case PR_SOURCE:
        return SetSource(v.GetStr()), true;
    case PR_PAUSED:
        return Paused = v.GetFlag(), true;
    case PR_ONPLAYEND:
        return PlayEndCommand = v.GetStr(), true;
    case PR_AUTOSCRAP:
        return AutoScrapFlag = v.GetFlag(), true;
    case PR_ONSELECT:
        return OnSelect = v.GetStr(), true;
    case PR_RCLICKSCRAP:
        return RClickScrapFlag = v.GetFlag(), true;
    case PR_ONMAPIN:
        return OnMapIn = v.GetStr(), true;
    case PR_ONMAPOUT:
        return OnMapOut = v.GetStr(), true;
    case PR_ONIDLE:
        return IdleCommand = v.GetStr(), true;
    default:
        return TRukoControl::SetOwn(id, v);
    }
}

void TRukoPrevMenu::SaveToStream(TKwBigStream& s) const
{
    SaveControlPart(s);
    WriteStr(s, Source);
    WriteBool(s, AutoScrapFlag);
    WriteBool(s, RClickScrapFlag);
    WriteBool(s, Paused);
    for (const std::string* text : {&OnMapIn, &OnMapOut, &IdleCommand, &OnSelect, &PlayEndCommand})
        WriteStr(s, *text);
    // Field order must match LoadFromStream. Each flag list is written as a count followed by one
    // byte per button.
    for (const std::vector<uint8_t>* flags : {&EnabledFlags, &VisibleFlags, &SelectedFlags}) {
        WriteInt(s, int32_t(flags->size()));
        WriteExact(s, flags->data(), int64_t(flags->size()));
    }
}

void TRukoPrevMenu::LoadFromStream(TKwBigStream& s, int32_t version)
{
    LoadControlPart(s, version);
    const std::string source = ReadStr(s);
    AutoScrapFlag = ReadBool(s);
    RClickScrapFlag = ReadBool(s);
    Paused = ReadBool(s);
    for (std::string* text : {&OnMapIn, &OnMapOut, &IdleCommand, &OnSelect, &PlayEndCommand})
        *text = ReadStr(s);
    std::vector<uint8_t> flags[3];
    // The record version from which each flag list exists; older records keep the flags the build
    // sets.
    const int32_t since[3] = {127, 132, 136};
    for (int k = 0; k < 3; ++k) {
        if (version < since[k]) continue;
        const int32_t count = ReadInt(s);
        CheckCount(s, count, 1);
        flags[k].resize(size_t(count));
        ReadExact(s, flags[k].data(), count);
    }
    // Rebuilding resets buttons and flags before the saved flags are reapplied. Selected comes
    // last so the derived selection sees the restored visibility, and saved entries beyond Count
    // are ignored.
    SetSource(source);
    // Each setter is passed on its own: GCC 12's bounds check of a subscripted array of member
    // function pointers reads a stale index on one branch of the call.
    auto restore = [&](const std::vector<uint8_t>& saved, void (TRukoPrevMenu::*set)(int32_t, bool)) {
        for (int32_t i = 0; i < std::min(Count(), int32_t(saved.size())); ++i)
            (this->*set)(i, saved[size_t(i)] != 0);
    };
    restore(flags[0], &TRukoPrevMenu::SetEnabled);
    restore(flags[1], &TRukoPrevMenu::SetVisible);
    restore(flags[2], &TRukoPrevMenu::SetSelected);
}

} // namespace ruko
