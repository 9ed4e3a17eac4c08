// rukotool font: pixel fonts from their text form, or made with the player's own glyph maker, and
// back to the text form.
#include "command.h"
#include "fonttext.h"

#include "base/error.h"
#include "base/fileio.h"
#include "base/text.h"
#include "io/bigstream.h"
#include "words/fontmaker.h"
#include "words/packfonts.h"

#include <charconv>
#include <cstdio>

namespace ruko::tool {

namespace {

// Reads the whole host file into a string; when it cannot be read, raises an error that names the
// path, converted to CP932.
std::string ReadText(const std::string& path)
{
    std::string content;
    if (!ReadHostFile(path, content)) RaiseError(Utf8ToCp932(path + ":ファイルがありません"));
    return content;
}

// Hands the bytes to WriteHostFileAtomic as a char view without copying them; a failed write
// raises an error that names the path.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    if (!WriteHostFileAtomic(path,
                             std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        RaiseError("cannot write " + path);
}

// Reads the value that follows an option as a decimal integer within low..high. The option name is
// taken before OptionValue moves i, so the message can name it. For example, "--size 12px" stops
// parsing at 'p', so end misses the text's end and the value is refused; "--size 600" parses but
// lies above 512.
int64_t NumberValue(const std::vector<std::string>& args, size_t& i, int64_t low, int64_t high)
{
    const std::string& option = args[i];
    const std::string& text = OptionValue(args, i);
    int64_t value = 0;
    // from_chars takes an optional '-' but no '+' or spaces, so " 12" and "+12" are refused.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw EUsage{option + ": '" + text + "' is not a number in " + std::to_string(low) + ".." +
                     std::to_string(high)};
    return value;
}

// Turns an option's hex text into raw bytes. An odd count of digits, such as "abc", gets its own
// message before ParseHex is tried.
std::string HexBytes(const std::string& option, const std::string& hex)
{
    std::string bytes;
    if (hex.size() % 2) throw EUsage{option + ": an even number of hex digits expected"};
    if (!ParseHex(hex, bytes)) throw EUsage{option + ": '" + hex + "' is not hex"};
    return bytes;
}

// Chooses one of three modes only after every argument has been read: --dump, else --from, else
// the glyph maker, each with its own checks.
int Font(const std::vector<std::string>& args)
{
    std::string from, dump, output, chars, charsFile;
    TFontMakerRequest request;
    // These flags record that a source or character option was given, even with an empty value, so
    // the checks below test presence rather than content.
    bool all = false, haveChars = false, haveSource = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--from") {
            from = OptionValue(args, i);
        } else if (a == "--dump") {
            dump = OptionValue(args, i);
        } else if (a == "-o") {
            output = OptionValue(args, i);
        } else if (a == "--face") {
            // A face name is converted from UTF-8 to CP932, while --face-hex passes its bytes
            // unconverted.
            request.Face = Utf8ToCp932(OptionValue(args, i));
            haveSource = true;
        } else if (a == "--face-hex") {
            request.Face = HexBytes(a, OptionValue(args, i));
            haveSource = true;
        } else if (a == "--file") {
            request.FontFile = OptionValue(args, i);
            haveSource = true;
        } else if (a == "--size") {
            request.Size = int32_t(NumberValue(args, i, 1, 512));
        } else if (a == "--style") {
            request.Style = int32_t(NumberValue(args, i, 0, 3));
        } else if (a == "--quality") {
            request.Quality = int32_t(NumberValue(args, i, 0, 3));
        } else if (a == "--chars") {
            chars = Utf8ToCp932(OptionValue(args, i));
            haveChars = true;
        } else if (a == "--chars-file") {
            charsFile = OptionValue(args, i);
            haveChars = true;
        } else if (a == "--all") {
            // --all counts as a character choice, so no --chars text is needed with it.
            all = true;
            haveChars = true;
        } else if (a == "--unlisted") {
            request.Listed = false;
        } else {
            throw EUsage{"unknown argument '" + a + "'"};
        }
    }
    // Dump mode writes the text form to stdout and refuses --from, -o and every face option.
    if (!dump.empty()) {
        if (!from.empty() || !output.empty() || haveSource) throw EUsage{"--dump takes only the font"};
        TPixelFontManager fonts;
        TPixelFontSection* section = fonts.LoadFontFile(dump);
        if (!section) RaiseError(Utf8ToCp932(dump + ":ファイルがありません"));
        const std::string text = FontText(ReadPixelFontData(*section));
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    // Both of the other modes write a file, so -o is checked before either one runs.
    if (output.empty()) throw EUsage{"-o OUT.rft is needed"};
    if (!from.empty()) {
        if (haveSource || haveChars) throw EUsage{"--from takes no face and no characters"};
        WriteBytes(output, WritePixelFont(ParseFontText(ReadText(from), from)));
        return 0;
    }
    // A Size still at 0 counts as missing, because --size itself accepts only 1..512.
    if (!haveSource || request.Size == 0 || !haveChars)
        throw EUsage{"a face (--face, --face-hex or --file), --size and characters are needed"};
    // A characters file replaces any --chars text and is converted like it, so both are split by
    // the same CP932 rules.
    if (!charsFile.empty()) chars = Utf8ToCp932(ReadText(charsFile));
    request.AllCodes = all;
    // Splits the CP932 text into character codes. A two-byte character keeps its lead byte high:
    // bytes 0x82 0xA0 give 0x82A0, and 'A' gives 0x41. CR and LF are skipped so the line breaks of
    // a characters file add no glyphs, and repeated characters are pushed as often as they appear.
    for (size_t pos = 0; pos < chars.size();) {
        const size_t length = CharLength(chars, pos);
        const uint16_t code =
            length == 2 ? uint16_t(uint8_t(chars[pos]) << 8 | uint8_t(chars[pos + 1])) : uint8_t(chars[pos]);
        if (code != '\r' && code != '\n') request.Codes.push_back(code);
        pos += length;
    }
    WriteBytes(output, WritePixelFont(MakePixelFont(request)));
    return 0;
}

// Registers the command at static initialisation with its name, usage line, description and
// handler.
const TToolCommandRegistrar fontCommand(
    {"font",
     "font (--face NAME | --face-hex H | --file FONT.ttf) --size N [--style N] [--quality Q] (--chars TEXT | "
     "--chars-file FILE | --all) [--unlisted] -o OUT.rft | font --from SRC.txt -o OUT.rft | font --dump "
     "F.rft",
     "a pixel font made with the player's glyph maker or from its text form, or its text form", Font});

} // namespace

} // namespace ruko::tool
