#pragma once
// The text log of a run (--text-log FILE): "<ms> <component> page <i>/<count> read=<0|1> <text>"
// when a message page starts playing and "<ms> <component> shown <i>" once it has been shown
// completely, one line each, in UTF-8 with the text's line breaks written as "\n".
#include <cstdint>
#include <cstdio>
#include <string>

namespace ruko {

class TTextLog
{
  public:
    TTextLog() = default;
    ~TTextLog();
    TTextLog(const TTextLog&) = delete;
    TTextLog& operator=(const TTextLog&) = delete;

    // Starts writing to `hostPath` (truncated); false when it cannot be created.
    bool Open(const std::string& hostPath);
    bool IsOpen() const { return file_ != nullptr; }
    // Names and text in CP932.
    void PageStarted(int64_t ms, const std::string& component, int32_t index, int32_t count, bool read,
                     const std::string& text);
    void PageShown(int64_t ms, const std::string& component, int32_t index);

  private:
    void Line(const std::string& line);
    std::FILE* file_ = nullptr;
};

} // namespace ruko
