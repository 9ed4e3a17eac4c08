#pragma once
// The component host over the run's process-wide objects: the file manager, the image cache, the
// glyph cache, the media managers, the read marks, the text histories, the variable store and
// the cinema's films. The player's shell derives its own, adding what only it has (the warning
// box, the platform's clipboard, the text log); a component list made without a host gets this
// one.
#include "components/componenthost.h"

namespace ruko {

class TRunComponentHost : public TComponentHost
{
  public:
    bool FileExists(const std::string& name) override;
    std::vector<uint8_t> LoadFile(const std::string& name) override;
    std::string SourceOf(const std::string& name) override;
    TBromCollection* Pictures() override;
    TFontPixelManager* Glyphs() override;
    TMediaManager* MidiItems() override;
    TMediaManager* WmpItems() override;
    TMediaManager* OggItems() override;
    TVideoManager* VideoItems() override;
    void SetMediaEnabled(bool on) override;
    std::vector<TRect> OverlaysDrawn() override;
    std::vector<TRect> DrawOverlays(uint32_t* pixels, int32_t width, int32_t height) override;
    std::unique_ptr<TRukoMotion> MakeMotion(TRukoControl& control, const std::string& file) override;
    void ListFilmFiles(const std::string& film, std::vector<std::string>& names) override;
    TRukoReadList* ReadMarks() override;
    TRukoHistoryFormatManager* Histories() override;
    void SetSelection(const std::string& text, int32_t index) override;
};

} // namespace ruko
