/*
 * Builds printf-style messages and throws ERukoError, putting a file name in front of a message
 * unless it is already there.
 */
#include "base/error.h"
#include "base/namederror.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace ruko {

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The measuring pass uses a copy because a va_list is used up once read; a length of 0 or
    // below (empty output or a format error) returns an empty string.
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string result;
    if (length > 0) {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        result.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(args);
    return result;
}

void RaiseError(const std::string& messageCp932)
{
    throw ERukoError(messageCp932);
}

void RaiseNamedError(const std::string& fileCp932, const ERukoError& error)
{
    const std::string message = error.what();
    // A message already starting with "FILE:" is rethrown unchanged, so nested calls never give
    // "FILE:FILE:msg".
    if (message.rfind(fileCp932 + ":", 0) == 0) throw error;
    throw ERukoError(fileCp932 + ":" + message);
}

} // namespace ruko
