/*
 * Writes timestamped command and note lines to one global trace file. Every writer does nothing
 * until OpenTrace succeeds.
 */
#include "platform/trace.h"

#include <cstdio>

namespace ruko {
namespace {

std::FILE* TraceFile = nullptr;

} // namespace

bool OpenTrace(const std::string& hostPath)
{
    // Reopening closes any previous file first, and a failed open leaves tracing off.
    CloseTrace();
    TraceFile = std::fopen(hostPath.c_str(), "wb");
    return TraceFile != nullptr;
}

void CloseTrace()
{
    if (TraceFile) std::fclose(TraceFile);
    TraceFile = nullptr;
}

bool TraceEnabled()
{
    return TraceFile != nullptr;
}

void TraceCommand(uint32_t time, std::string_view pageCp932, int line)
{
    if (!TraceFile) return;
    // The text is printed by its length, since a string_view need not end in a null.
    std::fprintf(TraceFile, "%.8x : %.*s(%d)\n", time, static_cast<int>(pageCp932.size()), pageCp932.data(),
                 line);
}

void TraceNote(uint32_t time, std::string_view textCp932)
{
    if (!TraceFile) return;
    std::fprintf(TraceFile, "%.8x : %.*s\n", time, static_cast<int>(textCp932.size()), textCp932.data());
    // Notes are rare, and whoever watches a running player wants them at once.
    std::fflush(TraceFile);
}

} // namespace ruko
