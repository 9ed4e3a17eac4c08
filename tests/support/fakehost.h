/*
 * The file services fall back when Files is not set: FileExists answers false, LoadFile uses the
 * base TComponentHost::LoadFile, and SourceOf gives back the name unchanged. Hooks that are not
 * set answer null or do nothing: MakeMotion gives nullptr and ListFilmFiles leaves the list as it
 * was. SetMediaEnabled passes the flag to whichever of the three media managers are set.
 * SetSelection keeps its last text and index in SelStr and SelIndex, and each Warn adds to
 * Warnings in call order.
 */
#pragma once
// A component host for tests: each service is what the test puts into it, none by default, and
// what components report (warnings, the selection, message pages) is kept for the test to read.
#include "archive/vrfiles.h"
#include "components/componenthost.h"
#include "media/mediaitem.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ruko {

class TFakeComponentHost : public TComponentHost
{
  public:
    TVrFileManager* Files = nullptr;
    TBromCollection* PictureCache = nullptr;
    TFontPixelManager* GlyphCache = nullptr;
    // Three independent managers; any of them may be left null, and SetMediaEnabled skips the ones
    // that are.
    TMediaManager *Midi = nullptr, *Wmp = nullptr, *Ogg = nullptr;
    TVideoManager* Videos = nullptr;
    TRukoReadList* Marks = nullptr;
    TRukoHistoryFormatManager* HistoryFormats = nullptr;
    // While empty, MakeMotion returns nullptr for every file.
    std::function<std::unique_ptr<TRukoMotion>(TRukoControl&, const std::string&)> Motions;
    std::function<void(const std::string&, std::vector<std::string>&)> FilmLister;
    // A platform clipboard while set.
    std::optional<std::string> Clipboard;

    std::vector<std::string> Warnings;
    std::string SelStr;
    // Stays 0 until a component calls SetSelection.
    int32_t SelIndex = 0;
    std::vector<std::string> PagesStarted, PagesShown; // message names

    bool FileExists(const std::string& name) override { return Files && Files->Exists(name); }
    std::vector<uint8_t> LoadFile(const std::string& name) override
    {
        return Files ? Files->LoadFile(name) : TComponentHost::LoadFile(name);
    }
    std::string SourceOf(const std::string& name) override { return Files ? Files->SourceOf(name) : name; }
    TBromCollection* Pictures() override { return PictureCache; }
    TFontPixelManager* Glyphs() override { return GlyphCache; }
    TMediaManager* MidiItems() override { return Midi; }
    TMediaManager* WmpItems() override { return Wmp; }
    TMediaManager* OggItems() override { return Ogg; }
    TVideoManager* VideoItems() override { return Videos; }
    void SetMediaEnabled(bool on) override
    {
        for (TMediaManager* m : {Midi, Wmp, Ogg})
            if (m) m->SetEnabled(on);
    }
    std::unique_ptr<TRukoMotion> MakeMotion(TRukoControl& control, const std::string& file) override
    {
        return Motions ? Motions(control, file) : nullptr;
    }
    void ListFilmFiles(const std::string& film, std::vector<std::string>& names) override
    {
        if (FilmLister) FilmLister(film, names);
    }
    void Warn(const std::string& text) override { Warnings.push_back(text); }
    std::optional<std::string> ClipboardText() override { return Clipboard; }
    // With no clipboard set, writing fails and the clipboard stays unset. With one set, the text
    // replaces it, and ClipboardText then returns that text.
    bool SetClipboardText(const std::string& utf8) override
    {
        if (!Clipboard) return false;
        Clipboard = utf8;
        return true;
    }
    TRukoReadList* ReadMarks() override { return Marks; }
    TRukoHistoryFormatManager* Histories() override { return HistoryFormats; }
    void SetSelection(const std::string& text, int32_t index) override
    {
        SelStr = text;
        SelIndex = index;
    }
};

} // namespace ruko
