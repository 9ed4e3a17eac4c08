#pragma once
// What a message box says, on stderr as well: one line "rukoplay: CAPTION: TEXT" in UTF-8, with
// the line breaks of the text as spaces and, where the text holds the player's own Japanese
// messages, their English in parentheses, so whoever runs a title reads the reason either way.
#include <string>

namespace ruko {

// The English of the player's own Japanese messages found in `textCp932`, joined by "; ", or ""
// when it holds none.
std::string EnglishOfMessage(const std::string& textCp932);

// The stderr line of a box, with its newline.
std::string MessageLine(const std::string& captionCp932, const std::string& textCp932);

} // namespace ruko
