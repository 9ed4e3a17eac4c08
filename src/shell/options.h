#pragma once
// The per-installation options ("game.ini") and the other small rules of start-up.
#include <string>
#include <string_view>
#include <vector>

namespace ruko {

class TIniFile;

struct TGameOptions
{
    bool UseDirectSound = true;   // false sends sound to the wave-out path
    int SoundDelayTime = 500;     // ms of wave-out buffering: a multiple of 100 in 100..500
    std::string SoundFontCp932;   // [Sound] SoundFont: the MIDI soundfont, "" for the default
    bool UseWMP = false;          // videos through the media-player item
    bool FontDefaultOnly = false; // the installed-font list keeps only the four default faces
};

// "DelayTime" rounded down to a multiple of 100, then clamped to 100..500.
int ClampDelayTime(int value);

// Reads [Sound] DirectSound, DelayTime, SoundFont, [Video] UseWMP and [Font] DefaultOnly over the current
// values; missing or unreadable values keep them.
void ReadGameOptions(const TIniFile& ini, TGameOptions& options);

// The run-mutex name from its base (CP932): upper-cased, a '\' appended when missing, every '\'
// turned into '-'. "C:\Games\Title\" gives "C:-GAMES-TITLE-".
std::string RunMutexName(std::string_view baseCp932);

// The run-mutex name for a host path (UTF-8, '/'): the canonical path written the Windows way.
std::string RunMutexNameForHostPath(const std::string& hostPath);

// The window's size, place and full-screen choice for a title folder: "window.ini" in the same
// per-user folder as UserGameIniPath's.
std::string UserWindowIniPath(const std::string& folder);

// The options file of a title folder (host path with '/'): "game.ini" in it, and the per-user
// file that stands in for it when it cannot be written, in a folder of UserConfigFolder() named
// after the folder's run-mutex name as the run lock's file is.
std::string GameIniPath(const std::string& folder);
std::string UserGameIniPath(const std::string& folder);

// The folder's options, then the per-user file's keys over them.
void ReadGameIni(const std::string& folder, TGameOptions& options);

// What the settings dialog edits: [Sound] DirectSound and DelayTime.
struct TSoundSettings
{
    bool DirectSound = true;
    int DelayTime = 500;
};

// Stores the settings for the folder, rewriting only their two lines of the text (every other
// byte stays). A file or folder that cannot be written leaves its file as it is and the settings
// go to the per-user file; a per-user file that exists is kept in step, since its keys win.
// `written` names the files changed. False when the settings could be stored nowhere.
bool WriteSoundSettings(const std::string& folder, const TSoundSettings& settings,
                        std::vector<std::string>& written);

// The exit question for a title (CP932): Japanese or English.
std::string ExitQuestion(bool japanese, const std::string& titleCp932);

} // namespace ruko
