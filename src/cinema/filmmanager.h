#pragma once
// One loaded film: its tracks and header values. It reads film files through the file manager,
// prepares the tracks' media and plays a frame: every track updates itself, and the transition
// tracks switch the two base windows of the component list. Played by a cinema component (its
// tracks make their own components) or as the motion of one control (the tracks write into it).
#include "cinema/filmtrack.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ruko {

class TRukoBaseList;
class TRukoControl;
class TCustomWipe;

class TFilmManager
{
  public:
    TFilmManager();
    ~TFilmManager();
    TFilmManager(const TFilmManager&) = delete;
    TFilmManager& operator=(const TFilmManager&) = delete;

    std::vector<std::unique_ptr<TCustomFrameList>> Tracks;
    std::string Magic;
    int Version = 0;
    bool Recognized = false;
    int32_t Width = 0, Height = 0;
    int32_t BackColor = -1;
    bool Relative = false;
    TFilmPoint Origin;
    int32_t LoopStart = 0;
    int32_t Length = 0;
    int32_t CurrentFrame = 0;
    const TWipeFrameList* ActiveWipe = nullptr;
    bool Playing = true;
    bool SoundPaused = false;
    int32_t Volume = 1000;
    TRukoControl* ParentControl = nullptr;
    TRukoBaseList* BaseList = nullptr;
    bool MotionPlaying = false;
    TRukoControl* Target = nullptr;
    TFilmPoint MotionOrigin;
    int32_t BasePriority = 0;
    // The film's directory: its name up to the last "\" (resolves the names inside).
    std::string Directory;
    // Off: Prepare loads no pictures or sounds (Period stays as stored), for inspection.
    bool LoadMedia = true;
    // The base-window flip of SetFrame; unset: the BaseList's SetActiveBase.
    std::function<TCustomWipe*(int index, int kind, int32_t duration, int32_t elapsed, bool restart,
                               bool reverse)>
        Flip;

    void Clear();
    // Through the file manager when there is one, else the host file. Raises the reader's errors.
    void LoadFromFile(const std::string& fileName);
    // Reads into a fresh track list: a damaged film raises and leaves this film empty.
    void LoadFromStream(TKwBigStream& s, const std::string& fileName);
    TCustomFrameList* GetTrack(int index) const;
    int TrackCount() const { return int(Tracks.size()); }
    int IndexOf(const TCustomFrameList* track) const;
    void SetFrame(int32_t f);
    void SetSize(int32_t width, int32_t height);
    void SetBackColor(int32_t color);
    void Prepare();
    bool UsesBaseWindows() const;
    void SetPlaying(bool playing);
    void SetSoundPaused(bool paused);
    const TCustomFrameList* FirstTrackAtZero() const;
    // Adds the existing media files of every track that `names` lacks (compared without case);
    // motion files of particle tracks add theirs, each film once.
    void CollectFiles(std::vector<std::string>& names) const;
    int ParityAt(int64_t f) const;
    // The transition track active at f (the later of two), and the flip index p.
    const TWipeFrameList* ActiveWipeAt(int64_t f, int& parity) const;

  private:
    void Resolve();
};

// Adds the media files of the film `film` that `names` lacks (see CollectFiles); a film that
// cannot be read adds none.
void ListFilmFiles(const std::string& film, std::vector<std::string>& names);

// True when `names` holds `name`, compared without case.
bool HoldsName(const std::vector<std::string>& names, const std::string& name);

} // namespace ruko
