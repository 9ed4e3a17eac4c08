/*
 * Owns a run's shared objects and tears them down in a fixed order. The destructor calls the five
 * Free steps in the same sequence as the teardown, so a run that stopped early still frees each
 * object's dependants before the objects they use.
 */
#include "shell/runobjects.h"

#include <cstdio>

#include "archive/vrfiles.h"
#include "components/componenthost.h"
#include "engine/objcommands.h"
#include "engine/runtime.h"
#include "graphics/bromcache.h"
#include "media/mediaitem.h"
#include "media/midiplay.h"
#include "media/videoitem.h"
#include "media/wavout.h"
#include "records/dbmanager.h"
#include "records/history.h"
#include "records/readmarks.h"
#include "words/fontpixels.h"
#include "words/packfonts.h"

namespace ruko {

TRunObjects::TRunObjects()
    : Files(FileManager), ReadMarks(TextRead), Pictures(BromMan), Tables(DBManager), PixelFonts(PixelFontMan),
      Glyphs(FontPixelMan), VideoItems(VideoMan), WmpItems(WmpMan), OggItems(OggMan), MidiItems(MidiMan),
      Histories(TextHistoryFormats)
{
}

TRunObjects::~TRunObjects()
{
    FreeProject();
    FreeVariableStore();
    FreeComponents();
    FreeMedia();
    FreeDataSources();
}

void TRunObjects::FreeProject()
{
    if (Engine) Engine->FreeProject();
}

void TRunObjects::FreeVariableStore()
{
    if (Engine) Engine->FreeVariableStore();
}

// Read marks and history formats go before the component list, and the list goes before its host.
void TRunObjects::FreeComponents()
{
    ReadMarks.Reset();
    Histories.Reset();
    Components.reset();
    ComponentHost.reset();
    Pictures.Reset();
}

// The media managers go before the MIDI player they play through, and the player is detached from
// the mixer before it is destroyed.
void TRunObjects::FreeMedia()
{
    VideoItems.Reset();
    WmpItems.Reset();
    OggItems.Reset();
    MidiItems.Reset();
    if (Mixer && Midi) Mixer->RemoveSynth(Midi.get());
    Midi.reset();
    if (Mixer) Mixer->Close();
    Mixer.reset();
}

void TRunObjects::FreeDataSources()
{
    // The engine's last part, its event queue, outlives the component list that posts into it.
    Engine.reset();
    Files.Reset();
    // Tables outlive every project of the run and the persistent status written at its end.
    Tables.Reset();
    Glyphs.Reset();
    PixelFonts.Reset();
    RemoveFilesDeletedAtExit();
}

// Failed removals are ignored, and clearing the list makes a second call a no-op.
void TRunObjects::RemoveFilesDeletedAtExit()
{
    for (const std::string& path : DeletedAtExit)
        std::remove(path.c_str());
    DeletedAtExit.clear();
}

} // namespace ruko
