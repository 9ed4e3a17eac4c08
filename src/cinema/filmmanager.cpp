/*
 * Loads a film into one frame-list track per record and plays it frame by frame. LoadFromStream
 * reads the stored data, builds the tracks and copies the header. Resolve then links parents,
 * computes effective starts, copies inherited start values and groups chains that share a
 * component; only after that is each track prepared. SetFrame updates every track and, unless the
 * film drives a control's motion or has a parent control, picks the active transition track and
 * flips the base windows through Flip or the base list. ListFilmFiles loads a film without media
 * only to gather the files it names.
 */
#include "cinema/filmmanager.h"

#include "archive/vrfiles.h"
#include "base/error.h"
#include "base/namederror.h"
#include "base/numbers.h"
#include "base/text.h"
#include "components/baselist.h"
#include "graphics/wipe.h"

#include <cstring>
#include <utility>

namespace ruko {

bool HoldsName(const std::vector<std::string>& names, const std::string& name)
{
    // `name` is lowered once and each held name once per comparison; an empty list gives false.
    const std::string lower = LowerCaseText(name);
    for (const std::string& held : names)
        if (LowerCaseText(held) == lower) return true;
    return false;
}

TFilmManager::TFilmManager() = default;

TFilmManager::~TFilmManager()
{
    Clear();
}

void TFilmManager::Clear()
{
    Tracks.clear();
    // Width, Height, BackColor and Directory are left as they are; LoadFromStream sets them again.
    ActiveWipe = nullptr;
    LoopStart = 0;
    Origin = {};
    Relative = false;
    Length = 0;
    Magic.clear();
    Version = 0;
    Recognized = false;
}

void TFilmManager::LoadFromFile(const std::string& fileName)
{
    TKwBigMemoryStream s;
    if (FileManager)
        FileManager->LoadToStream(s, fileName);
    else
        s.LoadFromFile(fileName);
    // Reader errors are raised again under the name the file manager gives as the file's source,
    // or the plain name when there is none.
    try {
        LoadFromStream(s, fileName);
    } catch (const ERukoError& e) {
        RaiseNamedError(FileManager ? FileManager->SourceOf(fileName) : fileName, e);
    }
}

void TFilmManager::LoadFromStream(TKwBigStream& s, const std::string& fileName)
{
    Clear();
    // A trail byte may be "\": the last delimiter that starts a character.
    size_t cut = std::string::npos;
    // A lead byte in 0x81–0x9F or 0xE0–0xFC skips its trail byte, so a trail byte equal to "\" is
    // never taken as a delimiter. For "a\b.rmt" the cut is at 1, giving "a\".
    for (size_t i = 0; i < fileName.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(fileName[i]);
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
            ++i;
            continue;
        }
        if (c == '\\' || c == '/') cut = i;
    }
    Directory = cut == std::string::npos ? std::string() : fileName.substr(0, cut + 1);

    TFilmData data = ReadFilmData(s); // a damaged film raises here and stays empty
    // Each record is moved into its track; the header values are read from `data`, never from the
    // moved records.
    std::vector<std::unique_ptr<TCustomFrameList>> fresh;
    fresh.reserve(data.Tracks.size());
    for (TTrackRecord& record : data.Tracks)
        fresh.push_back(CreateFrameList(*this, std::move(record)));
    Magic = data.Magic;
    Version = data.Version;
    Recognized = data.Recognized;
    Width = data.Header.Width;
    Height = data.Header.Height;
    BackColor = data.Header.BackColor;
    Relative = data.Header.Relative != 0;
    Origin = data.Header.Origin;
    LoopStart = data.Header.LoopStart;
    Tracks = std::move(fresh);
    // Parents are found by index, so Resolve needs the whole list in place. Prepare runs only
    // after parents, starts and inherited values are set.
    Resolve();
    for (auto& track : Tracks)
        track->Prepare();
}

namespace {

// Pairs (row of a kind, row of its parent's kind): each Start… field with the parent's End…
// field of the same name and type.
const std::vector<std::pair<size_t, size_t>>& InheritedRows(int kind, int parentKind)
{
    // Built once, on the first call, for all 64 pairs of kinds. For example, a "StartAlpha" row
    // pairs with a parent "EndAlpha" row holding the same member type. A row named exactly "Start"
    // is skipped.
    static const auto tables = [] {
        std::vector<std::vector<std::pair<size_t, size_t>>> all(TrackKindCount * TrackKindCount);
        for (int k = 0; k < TrackKindCount; ++k)
            for (int p = 0; p < TrackKindCount; ++p) {
                const auto& rows = TrackFieldSpecs(k);
                const auto& parentRows = TrackFieldSpecs(p);
                for (size_t r = 0; r < rows.size(); ++r) {
                    if (std::strncmp(rows[r].Name, "Start", 5) != 0 || !rows[r].Name[5]) continue;
                    const std::string endName = std::string("End") + (rows[r].Name + 5);
                    for (size_t q = 0; q < parentRows.size(); ++q)
                        if (endName == parentRows[q].Name &&
                            parentRows[q].Member.index() == rows[r].Member.index()) {
                            all[size_t(k * TrackKindCount + p)].emplace_back(r, q);
                            break;
                        }
                }
            }
        return all;
    }();
    // kind × 8 + parentKind selects the pair's list.
    return tables[size_t(kind * TrackKindCount + parentKind)];
}

bool SharesComponent(int kind)
{
    return kind == tkParticle || kind == tkFire || kind == tkSound;
}

} // namespace

void TFilmManager::Resolve()
{
    const size_t n = Tracks.size();
    for (size_t i = 0; i < n; ++i)
        Tracks[i]->Index = int32_t(i);
    // Parent links in list order; one that would close a loop is refused (so the later track of
    // a loop has no parent). Accepted links form a forest: linking i (a root so far) under p
    // closes a loop exactly when p's root is i.
    std::vector<size_t> root(n);
    for (size_t i = 0; i < n; ++i)
        root[i] = i;
    // Finds the root, then points every node on the path straight at it, so later searches stay
    // short.
    auto findRoot = [&](size_t x) {
        size_t r = x;
        while (root[r] != r)
            r = root[r];
        while (root[x] != r)
            x = std::exchange(root[x], r);
        return r;
    };
    for (size_t i = 0; i < n; ++i) {
        TCustomFrameList& track = *Tracks[i];
        const int32_t p = track.Record.F.Parent;
        // A negative or out-of-range parent leaves the track a root.
        if (p < 0 || size_t(p) >= n) continue;
        const size_t top = findRoot(size_t(p));
        // Refuses the link when p already hangs under i, and also when p is i itself. Example:
        // track 0 with parent 1 is linked; then track 1 with parent 0 finds root 1 == i and is
        // refused.
        if (top == i) continue;
        track.Parent = Tracks[size_t(p)].get();
        // i is still a root here, because only its own link ever rewrites root[i]. Setting root[i]
        // hangs its whole tree under top.
        root[i] = top;
    }
    // Marks each parent that at least one track follows.
    for (auto& track : Tracks)
        if (track->Parent) track->Parent->HasFollower = true;

    // Effective starts, each computed once (chains may be long).
    std::vector<bool> known(n, false);
    std::vector<TCustomFrameList*> pending;
    for (size_t i = 0; i < n; ++i) {
        TCustomFrameList* t = Tracks[i].get();
        pending.clear();
        // Walks up to the first ancestor whose start is known, or past the root, collecting the
        // tracks in between. Each track is settled once, so the whole pass stays linear.
        while (t && !known[size_t(t->Index)]) {
            pending.push_back(t);
            t = t->Parent;
        }
        // Example: a root with Start 10 and length 5 gets EffStart 10; its child of length 3 gets
        // 15, and a grandchild gets 18.
        int64_t start = t ? t->EffStart + t->Length() : 0;
        for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
            TCustomFrameList* track = *it;
            if (!track->Parent) start = track->Record.F.Start;
            track->EffStart = start;
            known[size_t(track->Index)] = true;
            start += track->Length();
        }
    }

    // Start values from the parent's end values, for the properties the parent's kind has.
    for (auto& track : Tracks) {
        if (!track->Parent) continue;
        const auto& rows = TrackFieldSpecs(track->Kind());
        const auto& parentRows = TrackFieldSpecs(track->Parent->Kind());
        for (const std::pair<size_t, size_t>& rowPair : InheritedRows(track->Kind(), track->Parent->Kind())) {
            const size_t parents = rowPair.second;
            std::visit(
                [&](auto member) {
                    using M = decltype(member);
                    // Rows without a member hold std::monostate and have nothing to copy.
                    if constexpr (!std::is_same_v<M, std::monostate>)
                        track->Eff.*member = track->Parent->Record.F.*std::get<M>(parentRows[parents].Member);
                },
                rows[rowPair.first].Member);
        }
    }

    // Chains of one sharing kind: the first track holds the component for all.
    for (auto& track : Tracks) {
        // For sound, particle and fire, the walk climbs only through parents of the same kind. A
        // sound under a sound under an image gets the upper sound; any other kind keeps itself.
        TCustomFrameList* first = track.get();
        if (SharesComponent(first->Kind()))
            while (first->Parent && first->Parent->Kind() == track->Kind())
                first = first->Parent;
        track->chainFirst_ = first;
    }

    // With no tracks the film length is 0.
    int64_t length = 0;
    for (auto& track : Tracks)
        length = std::max(length, track->EffStart + track->Length());
    Length = ClampToInt32(length);

    // A shared component lives from its chain's first frame to the end of the chain's last
    // track (a sound to where it stops playing).
    for (auto& track : Tracks) {
        if (!SharesComponent(track->Kind())) continue;
        // A sound's end is where its playback stops, not its track length.
        auto* sound = dynamic_cast<TSoundFrameList*>(track.get());
        const int64_t end = sound ? sound->SoundEnd() : track->EffStart + track->Length();
        TCustomFrameList& first = track->ChainFirst();
        // The chain end is the largest end over all of the chain's tracks.
        first.chainEnd_ = std::max(first.chainEnd_, end);
    }
}

TCustomFrameList* TFilmManager::GetTrack(int index) const
{
    return index >= 0 && index < TrackCount() ? Tracks[size_t(index)].get() : nullptr;
}

int TFilmManager::IndexOf(const TCustomFrameList* track) const
{
    for (size_t i = 0; i < Tracks.size(); ++i)
        if (Tracks[i].get() == track) return int(i);
    return -1;
}

int TFilmManager::ParityAt(int64_t f) const
{
    int parity = 0;
    for (const auto& track : Tracks)
        if (track->Kind() == tkWipe && track->EffStart + track->Length() - 1 <= f) parity ^= 1;
    return parity;
}

const TWipeFrameList* TFilmManager::ActiveWipeAt(int64_t f, int& parity) const
{
    parity = 0;
    const TWipeFrameList* active = nullptr;
    for (const auto& track : Tracks) {
        if (track->Kind() != tkWipe) continue;
        // A later active track replaces an earlier one. An active track does not toggle the
        // parity, even past its last frame.
        if (track->ActiveAt(f))
            active = static_cast<const TWipeFrameList*>(track.get());
        else if (track->EffStart + track->Length() - 1 <= f)
            parity ^= 1;
    }
    return active;
}

void TFilmManager::SetFrame(int32_t f)
{
    for (auto& track : Tracks)
        track->Update(f);
    // Base windows switch only when the film is neither playing a control's motion nor owned by a
    // parent control.
    if (!MotionPlaying && !ParentControl) {
        int p = 0;
        const TWipeFrameList* w = ActiveWipeAt(f, p);
        auto flip = [&](int kind, int32_t duration, int32_t elapsed, bool restart,
                        bool reverse) -> TCustomWipe* {
            if (Flip) return Flip(p, kind, duration, elapsed, restart, reverse);
            return BaseList ? BaseList->SetActiveBase(p, kind, duration, elapsed, restart, reverse) : nullptr;
        };
        if (w) {
            TTrackValues v;
            w->ComputeValues(f, v);
            if (TCustomWipe* wipe =
                    flip(v.TransitionType, v.Duration, v.Elapsed, w != ActiveWipe, v.Reverse)) {
                if (BaseList) {
                    // Both base windows are marked dirty on every frame a transition runs.
                    BaseList->GetBase(0).MarkAllDirty();
                    BaseList->GetBase(1).MarkAllDirty();
                }
                wipe->SetParam(0, v.Param0);
                wipe->SetParam(1, v.Param1Wipe);
                wipe->SetRuleName(v.RuleName);
                wipe->DiffOnly = v.DiffOnly;
                wipe->Prepare();
            }
        } else {
            // With no transition track, kind 0 is flipped. This restarts only when a transition
            // was active on the previous call.
            flip(0, 0, 0, ActiveWipe != nullptr, false);
        }
        if (BaseList) BaseList->GetActiveBase().SortChildren();
        // Kept for the restart test of the next SetFrame.
        ActiveWipe = w;
    }
    CurrentFrame = f;
}

void TFilmManager::SetSize(int32_t width, int32_t height)
{
    Width = width;
    Height = height;
    if (BaseList) BaseList->SetSize(width, height);
}

void TFilmManager::SetBackColor(int32_t color)
{
    BackColor = color;
    if (BaseList) BaseList->SetColor(color);
}

void TFilmManager::Prepare()
{
    if (!MotionPlaying && !ParentControl && BaseList) {
        // Sizes are clamped to 1..MaxScreenSize before reaching the base list.
        BaseList->SetSize(std::clamp(Width, 1, TRukoBaseList::MaxScreenSize),
                          std::clamp(Height, 1, TRukoBaseList::MaxScreenSize));
        BaseList->SetColor(BackColor);
    }
    // Only sound tracks are prepared here.
    for (auto& track : Tracks)
        if (track->Kind() == tkSound) track->Prepare();
}

bool TFilmManager::UsesBaseWindows() const
{
    for (const auto& track : Tracks)
        if (track->Kind() == tkWipe || track->Eff.OtherBase) return true;
    return false;
}

void TFilmManager::SetPlaying(bool playing)
{
    Playing = playing;
    for (auto& track : Tracks)
        track->SetPlaying(playing);
}

void TFilmManager::SetSoundPaused(bool paused)
{
    SoundPaused = paused;
    for (auto& track : Tracks)
        track->SetSoundPaused(paused);
}

const TCustomFrameList* TFilmManager::FirstTrackAtZero() const
{
    // Takes the first track in list order whose effective start is 0.
    for (const auto& track : Tracks)
        if (track->EffStart == 0) return track.get();
    return nullptr;
}

void TFilmManager::CollectFiles(std::vector<std::string>& names) const
{
    for (const auto& track : Tracks)
        track->CollectFiles(names);
}

void ListFilmFiles(const std::string& film, std::vector<std::string>& names)
{
    TFilmManager inner;
    // No media is loaded; the film is read only for the file names it holds.
    inner.LoadMedia = false;
    try {
        inner.LoadFromFile(film);
    } catch (const ERukoError&) {
        return;
    }
    inner.CollectFiles(names);
}

} // namespace ruko
