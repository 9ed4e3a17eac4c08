#pragma once
// Everything a component asks of the run, behind one interface: the player's shell implements it
// over the run's objects and hands it to the component list; components reach it through their
// list (TRukoObject::Host()), never through process-wide pointers. Each service has a default
// that stands for "absent" (no file, no image cache, no film, stderr for warnings, the text
// boxes' own clipboard), so a list without a host and a test's small fake behave as a run
// without that service.
#include "base/rect.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ruko {

class TBromCollection;
class TFontPixelManager;
class TMediaManager;
class TRukoControl;
class TRukoHistoryFormatManager;
class TRukoMes;
class TRukoMotion;
class TRukoReadList;
class TVideoManager;

class TComponentHost
{
  public:
    virtual ~TComponentHost() = default;

    // --- the title's files -------------------------------------------------------------------
    virtual bool FileExists(const std::string& name);
    // Raises as the file manager does when the file cannot be read (ask FileExists first).
    virtual std::vector<uint8_t> LoadFile(const std::string& name);
    // How messages name the file: the archive it lies in, or the loose file.
    virtual std::string SourceOf(const std::string& name) { return name; }

    // --- pictures and fonts ------------------------------------------------------------------
    virtual TBromCollection* Pictures() { return nullptr; }
    virtual TFontPixelManager* Glyphs() { return nullptr; }

    // --- media -------------------------------------------------------------------------------
    virtual TMediaManager* MidiItems() { return nullptr; }
    virtual TMediaManager* WmpItems() { return nullptr; }
    virtual TMediaManager* OggItems() { return nullptr; }
    virtual TVideoManager* VideoItems() { return nullptr; }
    // All media output on or off ("@SoundON").
    virtual void SetMediaEnabled(bool /*on*/) {}
    // The screen areas the movie overlays covered when last drawn (the picture comes back there
    // before they are drawn again), and drawing them over the finished picture of `width` x
    // `height` (0x00RRGGBB, rows packed), answering where they lie now.
    virtual std::vector<TRect> OverlaysDrawn() { return {}; }
    virtual std::vector<TRect> DrawOverlays(uint32_t* /*pixels*/, int32_t /*width*/, int32_t /*height*/)
    {
        return {};
    }

    // --- films -------------------------------------------------------------------------------
    // The motion of a film file for a control; none: no film (the control stays still).
    virtual std::unique_ptr<TRukoMotion> MakeMotion(TRukoControl& control, const std::string& file);
    // Adds the files a film names (the media of its tracks, and those of the films they name,
    // each film once) after those `names` holds already.
    virtual void ListFilmFiles(const std::string& /*film*/, std::vector<std::string>& /*names*/) {}

    // --- the player ----------------------------------------------------------------------------
    // Shows a warning (CP932); the default writes it to stderr.
    virtual void Warn(const std::string& text);
    // The platform's clipboard as UTF-8 text; none: text boxes keep a clipboard of their own.
    virtual std::optional<std::string> ClipboardText() { return std::nullopt; }
    // False when there is no platform clipboard.
    virtual bool SetClipboardText(const std::string& /*utf8*/) { return false; }
    // A message window started a page (`read`: the reader saw it before) and showed one
    // completely; the player's text log.
    virtual void PageStarted(const TRukoMes& /*message*/, bool /*read*/) {}
    virtual void PageShown(const TRukoMes& /*message*/) {}

    // --- records -----------------------------------------------------------------------------
    virtual TRukoReadList* ReadMarks() { return nullptr; }
    virtual TRukoHistoryFormatManager* Histories() { return nullptr; }

    // --- the title's variables ---------------------------------------------------------------
    // The selection a list, menu or map area reports ("@SelStr", "@SelIndex").
    virtual void SetSelection(const std::string& /*text*/, int32_t /*index*/) {}
};

// The host of a list given none: every service absent.
TComponentHost& NoComponentHost();

} // namespace ruko
