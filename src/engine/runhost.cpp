/*
 * Forwards each component request to the process-wide objects. File queries go to FileManager when
 * one exists and fall back otherwise. Pictures, glyphs, media, video, read marks and histories are
 * handed out as the globals hold them, so any may be null. Overlay drawing stores its rectangles
 * on the video manager, so OverlaysDrawn returns the last drawn set until the next draw.
 */
#include "engine/runhost.h"

#include "archive/vrfiles.h"
#include "cinema/filmmanager.h"
#include "cinema/motion.h"
#include "graphics/bromcache.h"
#include "media/mediaitem.h"
#include "media/videoitem.h"
#include "params/paramcollection.h"
#include "records/history.h"
#include "records/readmarks.h"
#include "words/fontpixels.h"

namespace ruko {

bool TRunComponentHost::FileExists(const std::string& name)
{
    // Without a file manager, no name counts as existing.
    return FileManager && FileManager->Exists(name);
}

std::vector<uint8_t> TRunComponentHost::LoadFile(const std::string& name)
{
    // Without a file manager, the base host's loader answers instead.
    return FileManager ? FileManager->LoadFile(name) : TComponentHost::LoadFile(name);
}

std::string TRunComponentHost::SourceOf(const std::string& name)
{
    // Without a file manager, the name stands as its own source.
    return FileManager ? FileManager->SourceOf(name) : name;
}

TBromCollection* TRunComponentHost::Pictures()
{
    return BromMan;
}

TFontPixelManager* TRunComponentHost::Glyphs()
{
    return FontPixelMan;
}

TMediaManager* TRunComponentHost::MidiItems()
{
    return MidiMan;
}

TMediaManager* TRunComponentHost::WmpItems()
{
    return WmpMan;
}

TMediaManager* TRunComponentHost::OggItems()
{
    return OggMan;
}

TVideoManager* TRunComponentHost::VideoItems()
{
    return VideoMan;
}

void TRunComponentHost::SetMediaEnabled(bool on)
{
    ruko::SetMediaEnabled(on);
}

std::vector<TRect> TRunComponentHost::OverlaysDrawn()
{
    // Returns the rectangles stored by the last DrawOverlays, or an empty list when there is no
    // video manager.
    return VideoMan ? VideoMan->OverlaysDrawn : std::vector<TRect>();
}

std::vector<TRect> TRunComponentHost::DrawOverlays(uint32_t* pixels, int32_t width, int32_t height)
{
    if (!VideoMan) return {};
    // The result is stored before it is returned, so later OverlaysDrawn calls see the same
    // rectangles.
    VideoMan->OverlaysDrawn = DrawVideoOverlays(pixels, width, height);
    return VideoMan->OverlaysDrawn;
}

std::unique_ptr<TRukoMotion> TRunComponentHost::MakeMotion(TRukoControl& control, const std::string& file)
{
    return MakeFilmMotion(control, file);
}

void TRunComponentHost::ListFilmFiles(const std::string& film, std::vector<std::string>& names)
{
    ruko::ListFilmFiles(film, names);
}

TRukoReadList* TRunComponentHost::ReadMarks()
{
    return TextRead;
}

TRukoHistoryFormatManager* TRunComponentHost::Histories()
{
    return TextHistoryFormats;
}

void TRunComponentHost::SetSelection(const std::string& text, int32_t index)
{
    // Without a variable store, the selection is dropped and neither SelStr nor SelIndex changes.
    if (!ParamMan) return;
    ParamMan->SelStr = text;
    ParamMan->SelIndex = index;
}

} // namespace ruko
