/*
 * Fills the sound and media hooks: InitializeSound opens the platform's audio output and makes the
 * mixer, InitializeMedia picks a soundfont, makes the MIDI player, hangs it on the mixer and
 * creates the media managers over them, and FinalizeMedia takes them down again. Every object
 * lives in TRunObjects, which each lambda reaches through a pointer captured here, so those
 * objects must outlive the hooks. InitializeMedia also binds the engine's MIDI-port services to
 * the global MidiMan, and FinalizeMedia clears them before the media are freed.
 */
#include "shell/mediahooks.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "engine/runtime.h"
#include "media/mediaitem.h"
#include "media/midiplay.h"
#include "media/videoitem.h"
#include "media/wavout.h"
#include "shell/runobjects.h"

namespace ruko {
namespace {

// game.ini names its soundfont as a title path: relative to the title's folder, '\' or '/'.
std::string IniSoundFont(const TStartContext& context)
{
    // An empty ini entry stays "" so ChooseSoundFont sees no ini choice; it also keeps
    // path.front() below from touching an empty string. Example: "sf\gm.sf2" becomes BaseFolder +
    // "sf/gm.sf2", while "/x.sf2" is kept as it is.
    std::string path = Cp932ToUtf8(context.Options.SoundFontCp932);
    if (path.empty()) return path;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path.front() == '/' ? path : context.BaseFolder + path;
}

} // namespace

void InstallMediaHooks(TGameHooks& hooks, TRunObjects& objects)
{
    TRunObjects* run = &objects;
    // The shell ignores this hook's errors, so Mixer can still be null when InitializeMedia runs,
    // which is why that hook checks it before adding the synth.
    hooks.InitializeSound = [run](TStartContext& context) {
        TAudioOutput& output = context.Platform.Audio();
        output.Open();
        run->Mixer = std::make_unique<TWavOut>(context.Options.SoundDelayTime);
        run->Mixer->Open(output);
    };
    hooks.InitializeMedia = [run](TStartContext& context, const TProjectInfo&) {
        const std::string font = ChooseSoundFont(context.SoundFontFile, IniSoundFont(context));
        // Reported only when --soundfont was given and not chosen, e.g. a missing file: stderr
        // names it and the fallback, or "none".
        if (!context.SoundFontFile.empty() && font != context.SoundFontFile)
            std::fprintf(stderr, "rukoplay: no soundfont %s; using %s\n", context.SoundFontFile.c_str(),
                         font.empty() ? "none" : font.c_str());
        run->Midi = std::make_unique<TMidiPlayV>(font, true);
        if (run->Mixer) run->Mixer->AddSynth(run->Midi.get());
        // The managers in their order: movies, Windows Media, Ogg, (CD audio,) MIDI.
        const TVolumeLaw law = context.Options.UseDirectSound ? TVolumeLaw::Decibels : TVolumeLaw::Linear;
        run->VideoItems.Create(run->Mixer.get(), law, context.Options.UseWMP);
        run->WmpItems.Create(run->Mixer.get(), law);
        run->OggItems.Create(run->Mixer.get(), law);
        run->MidiItems.Create(run->Midi.get());
        // The service lambdas read the global MidiMan at call time, so they give "" or an empty
        // list whenever no MIDI manager exists.
        if (run->Engine) {
            TBuiltinServices& services = run->Engine->Services();
            services.MidiPort = [] {
                return MidiMan ? MidiMan->DeviceName(MidiMan->CurrentDevice()) : std::string();
            };
            services.MidiPorts = [] {
                std::vector<std::string> ports;
                for (int i = 0; MidiMan && i < MidiMan->DeviceCount(); ++i)
                    ports.push_back(MidiMan->DeviceName(i));
                return ports;
            };
            services.SetMidiPort = [](const std::string& name) {
                if (MidiMan) MidiMan->SelectDevice(name);
            };
        }
    };
    hooks.UpdateVideo = [] {
        if (VideoMan) VideoMan->FrameDoneAll();
    };
    hooks.PauseMedia = [] { SuspendAllMedia(); };
    hooks.ResumeMedia = [] { ResumeAllMedia(); };
    // The services are cleared before FreeMedia so that no script call reaches a MIDI manager that
    // is being freed.
    hooks.FinalizeMedia = [run] {
        if (run->Engine) {
            TBuiltinServices& services = run->Engine->Services();
            services.MidiPort = nullptr;
            services.MidiPorts = nullptr;
            services.SetMidiPort = nullptr;
        }
        run->FreeMedia();
    };
}

} // namespace ruko
