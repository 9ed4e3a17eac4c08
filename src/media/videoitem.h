#pragma once
// Movies. A TVideoItem is a media item with a picture: its frames come from FFmpeg through
// libswscale as 32-bit XRGB pixels, its sound plays in the mixer, and its clock is the position
// the output consumed of that sound (without sound, or after it ended, the game clock). The
// frame shown is the one due at the clock; frames that came late are never converted.
//
// There is one movie class, whatever "UseWMP" says: an item that grabs frames hands them to its
// component, one that does not is drawn over the finished picture at its overlay rectangle.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/rect.h"
#include "media/mediaitem.h"

namespace ruko {

class TMovieDecoder;
class TVideoManager;

class TVideoItem : public TDMediaItem
{
  public:
    using TDMediaItem::TDMediaItem;

    virtual int32_t GetSourceHeight() const { return 0; }
    virtual int32_t GetSourceWidth() const { return 0; }
    virtual bool GetVisible() const { return false; }
    virtual void SetVisible(bool) {}
    // A new frame is due (brings the picture up to the clock).
    virtual bool NeedPaint() { return false; }
    // The overlay shows the part `view` of the picture stretched over `dest` (picture coordinates).
    virtual void SetRect(const TRect&, const TRect&) {}
    // The frame due now, GetSourceWidth × GetSourceHeight pixels 0x00RRGGBB; null when none.
    virtual const uint32_t* GetFrame() { return nullptr; }
    // The caller has shown the frame.
    virtual void FrameDone() {}
    // The frame of a movie shown as an overlay, with its rectangles; null when it shows none.
    virtual const uint32_t* OverlayFrame(TRect&, TRect&) { return nullptr; }
};

class TMovieItem final : public TVideoItem
{
  public:
    // A movie that cannot be read or decoded, or is larger than MaxMovieSide on a side, stands at
    // its end (silent, length 0) and says why on stderr.
    TMovieItem(TVideoManager& manager, const std::string& name, bool grabFrames);
    ~TMovieItem() override;

    bool GetLoop() const override { return loop_; }
    void SetLoop(bool loop) override;
    int32_t GetPan() const override { return pan_; }
    int32_t GetVolume() const override { return volume_; }
    void SetPan(int32_t pan) override;
    void SetVolume(int32_t volume) override;
    int32_t GetPosition() const override;
    void SetPosition(int32_t ms) override;
    int32_t GetLength() const override;
    bool IsEnd() const override;
    bool IsPlaying() const override;
    bool IsPaused() const override { return paused_; }
    void Play() override;
    void Pause() override;

    int32_t GetSourceHeight() const override;
    int32_t GetSourceWidth() const override;
    bool GetVisible() const override { return visible_; }
    void SetVisible(bool visible) override { visible_ = visible; }
    bool NeedPaint() override;
    void SetRect(const TRect& dest, const TRect& view) override;
    const uint32_t* GetFrame() override;
    void FrameDone() override { newFrame_ = false; }
    const uint32_t* OverlayFrame(TRect& dest, TRect& view) override;

  private:
    // The clock in ms from the movie's start.
    int64_t Clock() const;
    int64_t Length() const;
    // The movie has ended at clock time t (as far as its pictures were decoded).
    bool Finished(int64_t t) const;
    bool Running() const { return started_ && !paused_; }
    bool SoundLive() const;
    // Loops at the end, then brings the picture up to the clock.
    void Advance();
    void Restart(int64_t ms);

    TVideoManager& videos_;
    std::unique_ptr<TMovieDecoder> decoder_;
    TWavBuffer* sound_ = nullptr;
    int64_t soundLength_ = 0; // ms
    int64_t length_ = 0;      // ms; 0 for a movie that did not open
    bool grab_;
    bool loop_ = false;
    bool started_ = false, paused_ = false;
    bool visible_ = false;
    bool newFrame_ = false;
    int32_t volume_ = 0, pan_ = 0;
    TRect dest_, view_;
    // The clock where the sound does not run: anchorMs_ at GameTime anchorTime_.
    mutable int64_t anchorMs_ = 0;
    mutable int64_t anchorTime_ = 0;
};

class TVideoManager final : public TMediaManager
{
  public:
    // `mixer` (may be null: movies are silent) must outlive the manager.
    TVideoManager(TWavOut* mixer, TVolumeLaw law, bool useWmp) : Mixer(mixer), Law(law), UseWmp(useWmp) {}
    ~TVideoManager() override { Clear(); }
    TDMediaItem* Add(const std::string& name) override { return Add(name, false); }
    TVideoItem* Add(const std::string& name, bool grabFrames);
    void FrameDoneAll();

    TWavOut* Mixer;
    TVolumeLaw Law;
    // Read from game.ini; both settings make the same item.
    bool UseWmp;
    // Where overlays were drawn into the picture last.
    std::vector<TRect> OverlaysDrawn;
};

extern TVideoManager* VideoMan;

// Draws the movies shown as overlays into a 0x00RRGGBB picture of `width` × `height` (rows
// packed), each over its rectangle; answers the rectangles drawn.
std::vector<TRect> DrawVideoOverlays(uint32_t* pixels, int32_t width, int32_t height);

} // namespace ruko
