#pragma once
// Scripted input for headless runs: one event a line, "<ms> <what> [args]". The format, for the
// people who write scripts, is docs/player.md ("Headless runs and input scripts"); the parser
// below is its one definition.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ruko {

enum class TScriptAction
{
    Move,
    Press,
    Release,
    KeyDown,
    KeyUp,
    WheelUp,
    WheelDown,
    ExitButton,
    Answer,
    Choose,
    Text,
    Compose,
    Clipboard
};

enum class TScriptButton
{
    Left,
    Right,
    Middle
};

enum class TScriptAnswer
{
    Yes,
    No,
    Ok,
    Cancel
};

struct TScriptEvent
{
    int64_t Time = 0; // virtual ms from the start of the run
    TScriptAction Action = TScriptAction::Move;
    int X = 0, Y = 0;
    TScriptButton Button = TScriptButton::Left;
    int Key = 0;
    TScriptAnswer Answer = TScriptAnswer::No;
    std::string Path;           // Choose: the host path chosen; empty for "cancel"
    std::string Text;           // Text, Compose, Clipboard: UTF-8
    int Start = 0, Length = -1; // Compose
};

// The largest piece of a commit SDL delivers in one event.
constexpr size_t TextPieceBytes = 31;
// Splits UTF-8 text into pieces of at most TextPieceBytes bytes, never inside a character.
std::vector<std::string> TextPieces(std::string_view utf8);

// Events in time order (lines with equal times keep their order).
using TInputScript = std::vector<TScriptEvent>;

// The headless frame period; a click releases its button this much after the press.
constexpr int VirtualFrameMs = 15;

// Parses a whole script. Throws EInputScript naming the line on the first malformed line.
TInputScript ParseInputScript(std::string_view text);

// Reads and parses a host file; throws EInputScript when it cannot be read or parsed.
TInputScript LoadInputScript(const std::string& hostPath);

struct EInputScript
{
    std::string Message; // one line, UTF-8
};

} // namespace ruko
