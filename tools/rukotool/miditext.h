#pragma once
// A song's text form to a Standard MIDI File (format 1): a conductor track with the tempo and time
// signature, then one track per `track` line. The text is untrusted: every malformed line is
// refused with its number, and the song's size is bounded before anything is written.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ruko::tool {

struct TMidiTextLimits
{
    size_t MaxNotes = 200'000;      // after repeats are played out
    int64_t MaxTicks = 100'000'000; // the song's length
    int64_t MaxSteps = 20'000'000;  // words played, repeats played out (settings advance no time)
};

// Returns false and sets `error` to "NAME:LINE: what" (NAME is `fileName`) on the first fault.
bool MakeMidiFromText(std::string_view text, const std::string& fileName, std::vector<uint8_t>& smf,
                      std::string& error, const TMidiTextLimits& limits = {});

} // namespace ruko::tool
