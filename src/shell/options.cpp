/*
 * Reads a title's options from the game.ini in its folder and then from a per-user file named
 * after the folder's run-mutex name, whose keys override. It derives run-mutex names from CP932
 * bases or host paths. It stores the two sound settings by rewriting only their lines, falling
 * back to the per-user file when the folder's file is refused.
 */
#include "shell/options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/error.h"
#include "base/fileio.h"
#include "base/inifile.h"
#include "base/text.h"
#include "platform/hostenv.h"

namespace ruko {

int ClampDelayTime(int value)
{
    // Integer division truncates toward zero: 250 gives 200, 50 gives 0 and then 100, 900 gives
    // 500, -150 gives 100.
    return std::clamp(value / 100 * 100, 100, 500);
}

void ReadGameOptions(const TIniFile& ini, TGameOptions& options)
{
    // Each default is the option's current value, so keys missing here keep what an earlier file
    // set.
    options.UseDirectSound = ini.ReadBool("Sound", "DirectSound", options.UseDirectSound);
    options.SoundDelayTime = ClampDelayTime(ini.ReadInteger("Sound", "DelayTime", options.SoundDelayTime));
    options.SoundFontCp932 = ini.ReadString("Sound", "SoundFont", options.SoundFontCp932);
    options.UseWMP = ini.ReadBool("Video", "UseWMP", options.UseWMP);
    options.FontDefaultOnly = ini.ReadBool("Font", "DefaultOnly", options.FontDefaultOnly);
}

std::string RunMutexName(std::string_view baseCp932)
{
    std::string name = UpperCaseText(baseCp932);
    if (!EndsWithSeparator(name)) name += '\\';
    // Trail bytes of double-byte characters may be 0x5C too; only real separators change.
    std::string out;
    for (size_t pos = 0; pos < name.size();) {
        size_t length = CharLength(name, pos);
        if (length == 1 && name[pos] == '\\')
            out += '-';
        else
            out.append(name, pos, length);
        pos += length;
    }
    return out;
}

std::string RunMutexNameForHostPath(const std::string& hostPath)
{
    std::string path = CanonicalHostPath(hostPath);
    // Example: "/home/a/Title" becomes "\home\a\Title", then "-HOME-A-TITLE-".
    std::replace(path.begin(), path.end(), '/', '\\');
    std::string cp932;
    if (TryUtf8ToCp932(path, cp932)) return Cp932ToUtf8(RunMutexName(cp932));
    // Names CP932 cannot hold are folded as UTF-8: only single bytes A..Z, a..z change.
    if (path.empty() || path.back() != '\\') path += '\\';
    for (char& c : path) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '\\') c = '-';
    }
    return path;
}

std::string GameIniPath(const std::string& folder)
{
    // "" gives "game.ini" alone; "t" and "t/" both give "t/game.ini".
    return folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "game.ini";
}

std::string UserGameIniPath(const std::string& folder)
{
    return UserConfigPath() + RunNameFileName(RunMutexNameForHostPath(folder)) + "/game.ini";
}

std::string UserWindowIniPath(const std::string& folder)
{
    return UserConfigPath() + RunNameFileName(RunMutexNameForHostPath(folder)) + "/window.ini";
}

void ReadGameIni(const std::string& folder, TGameOptions& options)
{
    // The per-user file is read second so its keys override the folder's; a file that does not
    // load is skipped.
    for (const std::string& path : {GameIniPath(folder), UserGameIniPath(folder)}) {
        TIniFile ini;
        if (ini.Load(path)) ReadGameOptions(ini, options);
    }
}

namespace {

enum class TRewrite
{
    Unchanged,
    Written,
    Refused
};

// Sets the two lines in the file at `path` (made when missing), through a temporary renamed over
// it with the file's own permissions. A file we may not write is refused, even where the folder
// would let a rename replace it.
TRewrite RewriteSoundLines(const std::string& path, const TSoundSettings& settings)
{
    std::string target = path, text;
    struct stat info;
    // Used only for a file that does not exist yet; an existing file keeps its own permission
    // bits.
    mode_t mode = 0644;
    // stat follows links, so S_ISREG tests the file the link names.
    if (::stat(path.c_str(), &info) == 0) {
        // A link is written through: the file it names is the one the player reads.
        target = CanonicalHostPath(path);
        if (!S_ISREG(info.st_mode) || ::access(target.c_str(), W_OK) != 0 || !ReadHostFile(target, text))
            return TRewrite::Refused;
        mode = info.st_mode & 07777;
    } else if (errno != ENOENT) {
        return TRewrite::Refused;
    }
    std::string changed = SetIniTextValue(text, "Sound", "DirectSound", settings.DirectSound ? "1" : "0");
    changed = SetIniTextValue(changed, "Sound", "DelayTime", std::to_string(settings.DelayTime));
    // When both values already read as wanted the file is left untouched, and the caller counts
    // that as stored.
    if (changed == text) return TRewrite::Unchanged;
    TWriteOptions options;
    options.Permissions = mode;
    bool ok = WriteAtomically(
        target, [&](THostFile& file) { return file.WriteAll(changed); }, options);
    return ok ? TRewrite::Written : TRewrite::Refused;
}

} // namespace

bool WriteSoundSettings(const std::string& folder, const TSoundSettings& settings,
                        std::vector<std::string>& written)
{
    written.clear();
    const std::string own = GameIniPath(folder), user = UserGameIniPath(folder);
    TRewrite result = RewriteSoundLines(own, settings);
    if (result == TRewrite::Written) written.push_back(own);
    // The per-user file is touched only when the folder's file was refused or the user file
    // already exists, since its keys would otherwise override the new values.
    bool userFileNeeded = result == TRewrite::Refused || HostFileExists(user);
    if (!userFileNeeded) return true;
    std::error_code ec;
    UserConfigFolder();
    // An error making the folder is ignored here; it shows up as a refused rewrite below.
    std::filesystem::create_directories(user.substr(0, user.rfind('/')), ec);
    TRewrite userResult = RewriteSoundLines(user, settings);
    if (userResult == TRewrite::Written) written.push_back(user);
    return userResult != TRewrite::Refused;
}

std::string ExitQuestion(bool japanese, const std::string& titleCp932)
{
    // Both literals are converted from UTF-8, so the whole question is CP932 like the title.
    if (japanese) return Utf8ToCp932("「") + titleCp932 + Utf8ToCp932("」を終了しますか？");
    return "Do you want to exit " + titleCp932 + "?";
}

} // namespace ruko
