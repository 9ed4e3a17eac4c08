#pragma once
// Reports of the errors a run swallows (rukoplay --debug): an expression that stopped, a missing
// variable, component or file, a picture or sound that does not decode. Off by default: the
// player stays as quiet as a title expects. Each report names the page and line of the command
// running when it happened and is printed once per place.
#include <string>
#include <string_view>

namespace ruko {

enum class TDebugMode
{
    Off,
    Report, // one stderr line per place
    Stop,   // the same, and the run ends (status 4) at the first
};

void SetDebugMode(TDebugMode mode);
TDebugMode DebugMode();
inline bool DebugReporting()
{
    return DebugMode() != TDebugMode::Off;
}

// The command running now (page CP932, source line, the command's keyword); cleared between
// commands, when reports come from drawing and updating components.
void SetDebugPlace(std::string_view page, int line, std::string_view command);
void ClearDebugPlace();

// "rukoplay: debug: PAGE:LINE: WHAT [(in COMMAND)]" on stderr unless that place already reported
// the same. `what` is UTF-8.
void DebugReport(const std::string& what);
// True once a report was made under TDebugMode::Stop.
bool DebugStopRequested();
// Forgets the places reported and a stop (for tests).
void ResetDebugReports();

} // namespace ruko
