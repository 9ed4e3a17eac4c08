#pragma once
// The line form of the tools' text files (films, menus): one key and its values a line, words
// split at blanks, texts quoted in UTF-8 with C escapes ("\n", "\"", "\\", "\xHH" for a byte
// that has no UTF-8 form), errors naming the file and the line.
#include <cstdint>
#include <string>
#include <vector>

namespace ruko {

// A line the text form does not allow: "SOURCE:LINE: what".
struct ETextForm
{
    std::string Message;
};

// One line of a text file, for the messages of its errors.
class TTextFormLine
{
  public:
    TTextFormLine(const std::string& source, int line) : source_(source), line_(line) {}

    [[noreturn]] void Fail(const std::string& what) const;
    // A whole number in low..high.
    int64_t Number(const std::string& word, int64_t low, int64_t high) const;
    double Real(const std::string& word) const;

  private:
    const std::string& source_;
    int line_;
};

// Words of a line; a quoted text is one word, kept with its quotes.
std::vector<std::string> SplitTextFormLine(const std::string& line, const TTextFormLine& at);
// The CP932 bytes of a quoted word.
std::string UnquoteTextForm(const std::string& word, const TTextFormLine& at);
// CP932 bytes as a quoted word that UnquoteTextForm turns back into the same bytes.
std::string QuoteTextForm(const std::string& cp932);

} // namespace ruko
