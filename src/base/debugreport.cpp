/*
 * Keeps one process-wide debug state, built on first use inside State(): the mode, the place last
 * set by SetDebugPlace, and the reports already printed. DebugReport prints a line only for a
 * place and message not seen before. Under Stop it also raises the flag that DebugStopRequested
 * reads, and ResetDebugReports clears it.
 */
#include "base/debugreport.h"

#include "base/text.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>

namespace ruko {

namespace {

struct TDebugState
{
    std::mutex Lock; // sounds decode on their own threads
    std::atomic<TDebugMode> Mode{TDebugMode::Off};
    std::string Page;
    int Line = 0;
    std::string Command;
    // Keys are place + "\n" + what, so the same message at another place still prints.
    std::set<std::string> Reported;
    std::atomic<bool> Stop{false};
};

TDebugState& State()
{
    static TDebugState state;
    return state;
}

} // namespace

void SetDebugMode(TDebugMode mode)
{
    State().Mode = mode;
}

TDebugMode DebugMode()
{
    return State().Mode;
}

void SetDebugPlace(std::string_view page, int line, std::string_view command)
{
    TDebugState& s = State();
    // While Off, no lock is taken and nothing is stored, so the check costs almost nothing when
    // not debugging.
    if (s.Mode == TDebugMode::Off) return;
    std::lock_guard lock(s.Lock);
    s.Page = page;
    s.Line = line;
    s.Command = command;
}

void ClearDebugPlace()
{
    SetDebugPlace("", 0, "");
}

void DebugReport(const std::string& what)
{
    TDebugState& s = State();
    if (s.Mode == TDebugMode::Off) return;
    std::lock_guard lock(s.Lock);
    // With no page (for example after ClearDebugPlace) the place reads "(between commands)"; the
    // page is converted from CP932 so the line is all UTF-8.
    const std::string place = s.Page.empty() ? std::string("(between commands)")
                                             : Cp932ToUtf8(s.Page) + ":" + std::to_string(s.Line);
    // A key already in the set fails to insert, so a repeat prints nothing.
    if (!s.Reported.insert(place + "\n" + what).second) return;
    std::string line = "rukoplay: debug: " + place + ": " + what;
    if (!s.Command.empty()) line += " (in " + s.Command + ")";
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    if (s.Mode == TDebugMode::Stop) s.Stop = true;
}

bool DebugStopRequested()
{
    return State().Stop;
}

void ResetDebugReports()
{
    TDebugState& s = State();
    std::lock_guard lock(s.Lock);
    s.Reported.clear();
    s.Stop = false;
    s.Page.clear();
    s.Line = 0;
    s.Command.clear();
}

} // namespace ruko
