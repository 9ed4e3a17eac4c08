/*
 * Turns the argument list into a TCommandLine. Arguments without the "--" prefix, and every
 * argument after a bare "--", are kept in order as positional parameters. Each option is matched
 * by name, takes its value inline after '=' or from the next argument, and is checked for range or
 * form as it is read; the first problem throws EUsageError with a one-line message. A check after
 * the loop rejects --frames together with --until. The help text, the list of requested output
 * files and the version line are built separately, from fixed text and the parsed fields.
 */
#include "shell/cmdline.h"

#include "base/version.h"

#include <charconv>

namespace ruko {
namespace {

// Accepts text only when std::from_chars consumes all of it as a decimal number within [low,
// high]. An empty text, leading spaces or '+', trailing characters, int64_t overflow and
// out-of-range values all throw a usage error naming the option. For example, "12x" stops at 'x',
// so end falls short of the text's end; "-1" for a low of 0 parses but fails the range test.
int64_t Number(const std::string& option, const std::string& text, int64_t low, int64_t high)
{
    int64_t value = 0;
    // Overflow is reported through ec rather than by wrapping, so a number too large for int64_t
    // is refused here.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw EUsageError{option + " expects a number from " + std::to_string(low) + " to " +
                          std::to_string(high) + ", not '" + text + "'"};
    return value;
}

} // namespace

// Options are read left to right. When an option repeats, a single-valued field keeps the last
// value, while --font, --font-alias and --snapshot-at add one entry each time.
TCommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    TCommandLine line;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An argument shorter than two characters or without the "--" prefix is positional, so
        // "/config", "-x" and a lone "-" go to Parameters unchanged.
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            line.Parameters.push_back(arg);
            continue;
        }
        // The bare "--" itself is not kept. Everything after it is positional, even when it begins
        // with "--".
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Both "--name value" and "--name=value".
        std::string name = arg, inlineValue;
        bool hasInline = false;
        // Splits at the first '=', so "--font-alias=A=B" gives the name "--font-alias" and the
        // value "A=B".
        if (size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
            hasInline = true;
        }
        // Without an inline value, this consumes the next argument and advances i so the loop
        // skips it. That argument is taken as is even when it starts with "--": in "--input
        // --headless", "--headless" becomes the input file. "--input=" gives an empty value
        // without consuming anything.
        auto value = [&]() -> std::string {
            if (hasInline) return inlineValue;
            if (i + 1 >= args.size()) throw EUsageError{name + " needs a value"};
            return args[++i];
        };
        // Switch options refuse any inline value, even an empty one as in "--help=".
        auto flag = [&]() {
            if (hasInline) throw EUsageError{name + " takes no value"};
        };
        if (name == "--help") {
            flag();
            line.Help = true;
        } else if (name == "--version") {
            flag();
            line.Version = true;
        } else if (name == "--headless") {
            flag();
            line.Headless = true;
        } else if (name == "--virtual-clock") {
            flag();
            line.VirtualClock = true;
        } else if (name == "--test-pattern") {
            flag();
            line.TestPattern = true;
        } else if (name == "--start-window") {
            flag();
            line.StartWindow = true;
        } else if (name == "--frames") {
            // Frames must be at least 1, while Until may be 0. Both are capped at INT32_MAX
            // although the fields are int64_t.
            line.Frames = Number(name, value(), 1, INT32_MAX);
        } else if (name == "--until") {
            line.Until = Number(name, value(), 0, INT32_MAX);
        } else if (name == "--input") {
            line.InputScript = value();
        } else if (name == "--snapshot-box") {
            line.SnapshotBox = value();
        } else if (name == "--snapshot") {
            line.Snapshot = value();
        } else if (name == "--snapshot-at") {
            // "500:a.png" splits at the first colon into time 500 and path "a.png"; the path may
            // contain further colons. A missing colon or an empty path throws here. An empty time,
            // as in ":a.png", reaches Number, which rejects it.
            std::string shot = value();
            size_t colon = shot.find(':');
            if (colon == std::string::npos || colon + 1 == shot.size())
                throw EUsageError{"--snapshot-at expects MS:FILE.png, not '" + shot + "'"};
            line.SnapshotsAt.push_back(
                {Number(name, shot.substr(0, colon), 0, INT32_MAX), shot.substr(colon + 1)});
        } else if (name == "--debug") {
            // Here the value can only be inline. Bare --debug gives Report and "--debug=stop"
            // gives Stop. In "--debug stop", the "stop" is not consumed and becomes a positional
            // parameter.
            if (hasInline && inlineValue != "stop") throw EUsageError{"--debug takes no value but stop"};
            line.Debug = hasInline ? TDebugMode::Stop : TDebugMode::Report;
        } else if (name == "--trace") {
            line.Trace = value();
        } else if (name == "--text-log") {
            line.TextLog = value();
        } else if (name == "--seed") {
            // The range check up to UINT32_MAX makes the cast exact. The optional stays empty when
            // --seed is absent.
            line.Seed = static_cast<uint32_t>(Number(name, value(), 0, UINT32_MAX));
        } else if (name == "--screenshot-window") {
            line.ScreenshotWindow = value();
        } else if (name == "--dump-vars") {
            line.DumpVars = value();
        } else if (name == "--font") {
            line.FontFiles.push_back(value());
        } else if (name == "--font-alias") {
            // Splitting at the first '=' lets the face name contain '='. Both sides must be
            // non-empty, so "=X", "X" and "X=" all throw.
            std::string alias = value();
            size_t eq = alias.find('=');
            if (eq == 0 || eq == std::string::npos || eq + 1 == alias.size())
                throw EUsageError{"--font-alias expects ASKED=FACE, not '" + alias + "'"};
            line.FontAliases.push_back({alias.substr(0, eq), alias.substr(eq + 1)});
        } else if (name == "--audio-out") {
            line.AudioOut = value();
        } else if (name == "--soundfont") {
            line.SoundFont = value();
        } else if (name == "--save-dir") {
            line.SaveDir = value();
            // Only emptiness is checked here, not whether the folder exists.
            if (line.SaveDir.empty()) throw EUsageError{"--save-dir needs a folder"};
        } else if (name == "--scale") {
            std::string mode = value();
            // ParseScaleMode decides which words are modes; an empty optional means the word is
            // unknown.
            std::optional<TScaleMode> scale = ParseScaleMode(mode);
            if (!scale) throw EUsageError{"--scale expects smooth, sharp or integer, not '" + mode + "'"};
            line.Scale = *scale;
        } else if (name == "--gamepad") {
            std::string state = value();
            // Only these exact lowercase words are accepted.
            if (state != "on" && state != "off")
                throw EUsageError{"--gamepad expects on or off, not '" + state + "'"};
            line.Gamepad = state == "on";
        } else {
            // Any other name with the "--" prefix stops the parse, including a misspelling of a
            // known option.
            throw EUsageError{"unknown option " + name + " (see rukoplay --help)"};
        }
    }
    // Checked only after the whole list, so the order of the two options does not matter. The
    // optionals are tested for presence, so "--until 0" still counts as given.
    if (line.Frames && line.Until) throw EUsageError{"give either --frames or --until, not both"};
    return line;
}

std::string UsageText()
{
    // Adjacent string literals join into a single constant, so the text is built without any
    // runtime formatting.
    return "Usage: rukoplay [OPTIONS] [DATA-FOLDER [FOLDER-OR-ARCHIVE...]]\n"
           "       rukoplay /config [DATA-FOLDER]\n"
           "\n"
           "Plays a title: the archive appended to the player, or the data folder given (a \"game.dat\"\n"
           "given first stands for its folder), plus the folders holding \"game.dat\" and the archive\n"
           "files named after it.\n"
           "\n"
           "Started with no title (none given, none appended, no \"install.dat\" beside the player), a\n"
           "window shows the start window: the titles played before, \"Choose a title...\" (the folder\n"
           "dialog) and the installed demo; the one chosen plays as if given here. Titles chosen there,\n"
           "or named for a window (not headless, without --virtual-clock and output files), are kept\n"
           "in $XDG_DATA_HOME/rukoplayer/recent.ini (else under ~/.local/share), the latest first.\n"
           "\n"
           "\"/config\" first opens the settings dialog alone: the sound options of the data folder's\n"
           "game.ini (else the player's own). OK rewrites only their lines; when that file or folder\n"
           "cannot be written they go to $XDG_CONFIG_HOME/rukoplayer/NAME/game.ini (else under\n"
           "~/.config), whose keys the player reads over the folder's. With --headless the dialog runs\n"
           "on the virtual clock, takes --input, and ends when it closes (or Cancel at the limit).\n"
           "\n"
           "Options:\n"
           "  --headless              no window and no sound device: a virtual clock of 15 ms a frame,\n"
           "                          sound consumed as the clock moves\n"
           "  --frames N              stop after N frames\n"
           "  --until MS              stop when the game time reaches MS milliseconds\n"
           "                          (headless runs stop at 60000 ms unless one of these is given;\n"
           "                          every run also ends when the scenario ends it)\n"
           "  --input FILE            scripted input, one event a line:\n"
           "                            <ms> move X Y | click X Y | press left|right|middle | release ...\n"
           "                            <ms> keydown VK | keyup VK | wheel up|down\n"
           "                            <ms> answer yes|no|ok|cancel   (the next message box)\n"
           "                            <ms> exit   (the toolbar's exit button: the exit question)\n"
           "                            <ms> choose PATH | choose cancel (the next file or folder dialog)\n"
           "                            <ms> text \"...\" | compose \"...\" CURSOR [LENGTH] | clipboard "
           "\"...\"\n"
           "                          '#' starts a comment\n"
           "  --snapshot FILE.png     write the last frame\n"
           "  --snapshot-at MS:FILE.png  write the frame at game time MS (repeatable)\n"
           "  --snapshot-box FILE.png write each message box, and the start window, as the window\n"
           "                          shows it when it is answered (the last one stays)\n"
           "  --trace FILE            write one line per executed command: %.8x : %s(%d);\n"
           "                          and where the input method opens, at the caret of the\n"
           "                          focused edit or memo: %.8x : text input at X,Y WxH\n"
           "                          (window coordinates; headless, picture ones), and\n"
           "                          %.8x : text input off\n"
           "  --debug                 report on stderr every error the run would pass over silently, once\n"
           "                          per place, with page and line: an expression that stopped, a\n"
           "                          variable or component that does not exist, a missing file, a\n"
           "                          picture or sound that does not decode\n"
           "  --debug=stop            the same, and end the run with status 4 at the first\n"
           "  --text-log FILE         write a line when a message page starts playing,\n"
           "                            <ms> <component> page <i>/<count> read=<0|1> <text>\n"
           "                          and one when it has been shown completely,\n"
           "                            <ms> <component> shown <i>\n"
           "                          (UTF-8, line breaks of the text as \\n)\n"
           "  --seed N                seed every random source (headless default: 0)\n"
           "  --virtual-clock         with a window: time moves exactly 15 ms a frame\n"
           "  --test-pattern          show the built-in test picture instead of the title\n"
           "  --start-window          with no title: show the start window headless too, answered from\n"
           "                          --input (keys: Up/Down, Enter plays, C chooses, D the demo, Esc\n"
           "                          quits); it closes when the script has nothing left for it\n"
           "  --screenshot-window FILE.png  at the end, write the picture as the window shows it\n"
           "  --dump-vars FILE.json   at the end, write every global variable as JSON\n"
           "  --font FILE             one more font (repeatable): a \".rft\" pixel font, or a TrueType or\n"
           "                          OpenType file whose faces are installed for the run and are the\n"
           "                          first tried for characters a face lacks\n"
           "  --font-alias ASKED=FACE draw the face a title asks for with an installed face (repeatable)\n"
           "  --audio-out FILE.wav    write every sound frame played (44100 Hz, 16-bit, stereo)\n"
           "  --soundfont FILE.sf2    the soundfont for MIDI music (default: game.ini [Sound]\n"
           "                          SoundFont, else the system's General-MIDI soundfont)\n"
           "  --save-dir DIR          keep the saves in DIR/save.dat (default:\n"
           "                          $XDG_DATA_HOME/rukoplayer/TITLE/save.dat, else under\n"
           "                          ~/.local/share)\n"
           "  --scale MODE            how the picture fills a larger window or the full screen:\n"
           "                            sharp    whole pixels up to the largest whole factor, then\n"
           "                                     smoothed for the rest (default)\n"
           "                            smooth   smoothed all the way\n"
           "                            integer  whole factors only, with black borders\n"
           "  --gamepad on|off        game controllers (default on): left stick or d-pad moves the\n"
           "                          pointer, A = left click (Enter while a list has the focus),\n"
           "                          B = right click, shoulder buttons = wheel up/down, Start =\n"
           "                          the exit question, Back = full screen\n"
           "  --version               show the player's version\n"
           "  --help                  show this text\n"
           "\n"
           "A second copy started on the same title ends at once: silently (status 0) when it was\n"
           "asked for no file, else with one line on stderr and status 3, as none of the files it\n"
           "was asked for is written.\n"
           "\n"
           "Keys of the player itself (not passed to the title): Alt+Enter and F11 switch between the\n"
           "window and full screen (the toolbar's \"画面切替\" does the same); F12 and Print Screen\n"
           "write the picture as the title draws it to PICTURES/RukoPlayer/TITLE-YYYYMMDD-HHMMSS.png\n"
           "(PICTURES: $XDG_PICTURES_DIR, else the one user-dirs.dirs names, else ~/Pictures) and\n"
           "print the file's path on stderr.\n"
           "\n"
           "The window can be resized; the picture keeps its aspect. Its size, place and full-screen\n"
           "choice are kept per title in $XDG_CONFIG_HOME/rukoplayer/NAME/window.ini (else under\n"
           "~/.config; NAME as for game.ini above) and restored at the next start.\n";
}

// Lists each non-empty single-file output in a fixed order, then every --snapshot-at path. Paths
// are kept exactly as given, so duplicates are not merged. An empty result means the line asks for
// no file to be written. The input script, soundfont, fonts and save folder are not included.
std::vector<std::string> RequestedOutputs(const TCommandLine& line)
{
    std::vector<std::string> files;
    // Pointers to the string fields let one loop test them all for emptiness.
    for (const std::string* file : {&line.Snapshot, &line.SnapshotBox, &line.Trace, &line.TextLog,
                                    &line.ScreenshotWindow, &line.DumpVars, &line.AudioOut})
        if (!file->empty()) files.push_back(*file);
    for (const TSnapshotAt& shot : line.SnapshotsAt)
        files.push_back(shot.Path);
    return files;
}

// The trailing newline lets the caller write the line as is.
std::string VersionLine()
{
    return std::string("rukoplay ") + RukoVersionText() + "\n";
}

} // namespace ruko
