/*
 * Writes the run's text log through a single stdio file. Open truncates the file and first closes
 * any file already open. PageStarted and PageShown each build one line, and Line writes it and
 * flushes it. Until Open succeeds, nothing is written.
 */
#include "shell/textlog.h"

#include "base/text.h"

namespace ruko {

TTextLog::~TTextLog()
{
    if (file_) std::fclose(file_);
}

bool TTextLog::Open(const std::string& hostPath)
{
    if (file_) std::fclose(file_);
    file_ = std::fopen(hostPath.c_str(), "wb");
    return file_ != nullptr;
}

void TTextLog::Line(const std::string& line)
{
    if (!file_) return;
    std::fputs(line.c_str(), file_);
    std::fputc('\n', file_);
    std::fflush(file_); // a run that is killed still leaves what it showed
}

void TTextLog::PageStarted(int64_t ms, const std::string& component, int32_t index, int32_t count, bool read,
                           const std::string& text)
{
    std::string oneLine;
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR LF pair becomes a single "\n": the CR is skipped and the LF after it writes the
        // "\n". A lone CR or LF also becomes "\n", so "a\r\nb\rc" is logged as "a\nb\nc".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\r' || text[i] == '\n')
            oneLine += "\\n";
        else
            oneLine += text[i];
    }
    Line(std::to_string(ms) + " " + Cp932ToUtf8(component) + " page " + std::to_string(index) + "/" +
         std::to_string(count) + " read=" + (read ? "1" : "0") + " " + Cp932ToUtf8(oneLine));
}

void TTextLog::PageShown(int64_t ms, const std::string& component, int32_t index)
{
    Line(std::to_string(ms) + " " + Cp932ToUtf8(component) + " shown " + std::to_string(index));
}

} // namespace ruko
