// rukotool text: one caption drawn by the player's caption renderer onto a filled surface, written
// as PNG, to see (and test) what a title's button or list text looks like; rukotool glyphsheet:
// the cell picture of a glyph-picture caption, drawn from a font.
#include "command.h"
#include "fontscope.h"
#include "fonttext.h"

#include "base/error.h"
#include "base/fileio.h"
#include "base/text.h"
#include "components/labellist.h"
#include "graphics/brom.h"
#include "graphics/png.h"
#include "io/bigstream.h"
#include "words/fontpixels.h"
#include "words/packfonts.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace ruko::tool {

namespace {

// "AxB" or "A,B".
std::pair<int32_t, int32_t> PairValue(const std::vector<std::string>& args, size_t& i, char separator,
                                      int64_t low, int64_t high)
{
    // The option name is read before OptionValue, which takes i by reference, so the error message
    // names the option rather than its value.
    const std::string& option = args[i];
    const std::string& text = OptionValue(args, i);
    // The text is split at the first separator. Without one, a and b stay empty and the usage
    // error fires: "640x480" with 'x' gives 640 and 480, while "640" is rejected.
    const size_t at = text.find(separator);
    std::optional<int64_t> a, b;
    if (at != std::string::npos) {
        a = ParseNumber(std::string_view(text).substr(0, at));
        b = ParseNumber(std::string_view(text).substr(at + 1));
    }
    if (!a || !b || *a < low || *a > high || *b < low || *b > high)
        throw EUsage{option + ": '" + text + "' is not N" + separator + "N with N in " + std::to_string(low) +
                     ".." + std::to_string(high)};
    // The range checks above keep both numbers within int32_t before the narrowing.
    return {int32_t(*a), int32_t(*b)};
}

// An odd digit count is rejected before ParseHex so that it gets its own message. The returned
// bytes are raw, and the callers use them as CP932 text.
std::string HexBytes(const std::string& option, const std::string& hex)
{
    std::string bytes;
    if (hex.size() % 2) throw EUsage{option + ": an even number of hex digits expected"};
    if (!ParseHex(hex, bytes)) throw EUsage{option + ": '" + hex + "' is not hex"};
    return bytes;
}

// Options may come in any order. A repeated option overrides the earlier one, except --font, whose
// values accumulate in fontFiles.
int Text(const std::vector<std::string>& args)
{
    std::vector<std::string> fontFiles;
    std::string output, text;
    bool haveText = false, haveSurface = false;
    TKwLabelList list;
    int32_t width = 0, height = 0, x = 0, y = 0, background = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--font") {
            fontFiles.push_back(OptionValue(args, i));
        } else if (a == "--face-hex") {
            list.FontName = HexBytes(a, OptionValue(args, i));
        } else if (a == "--text-hex") {
            text = HexBytes(a, OptionValue(args, i));
            haveText = true;
        } else if (a == "--size") {
            list.FontHeight = Int32Option(args, i);
        } else if (a == "--style") {
            list.FontStyle = uint8_t(Int32Option(args, i, 0, 255));
        } else if (a == "--color") {
            list.FontColor = Int32Option(args, i, 0, 0xFFFFFF);
        } else if (a == "--border") {
            list.Border = Int32Option(args, i);
        } else if (a == "--border-color") {
            list.BorderColor = Int32Option(args, i, 0, 0xFFFFFF);
        } else if (a == "--shadow") {
            list.Shadow = Int32Option(args, i);
        } else if (a == "--shadow-color") {
            list.ShadowColor = Int32Option(args, i, 0, 0xFFFFFF);
        } else if (a == "--quality") {
            list.Quality = Int32Option(args, i);
        } else if (a == "--alpha") {
            list.Alpha = Int32Option(args, i);
        } else if (a == "--surface") {
            std::tie(width, height) = PairValue(args, i, 'x', 1, 32768);
            haveSurface = true;
        } else if (a == "--background") {
            background = Int32Option(args, i, 0, 0xFFFFFF);
        } else if (a == "--at") {
            std::tie(x, y) = PairValue(args, i, ',', -32768, 32768);
        } else if (a == "--out") {
            output = OptionValue(args, i);
        } else {
            throw EUsage{"unknown argument '" + a + "'"};
        }
    }
    if (!haveText || !haveSurface || output.empty())
        throw EUsage{"--text-hex, --surface and --out are needed"};
    // 64 << 20 is 67,108,864 pixels, and the product is taken in int64_t so that 32768x32768
    // cannot overflow. 8192x8192 is exactly at the limit and is allowed.
    if (int64_t(width) * height > 64 << 20) throw EUsage{"--surface: at most 64 M pixels"};

    TFontScope fonts;
    fonts.LoadFiles(fontFiles, "text");

    // The background goes through ColorToPixel, so the 0xBBGGRR option value is mapped into the
    // surface's own pixel format.
    TDIBX surface(width, height, 32);
    surface.Fill(uint32_t(surface.ColorToPixel(background)));
    // The list gets its surface and glyph source before the caption is added. The text is then
    // set, the list measured and the caption drawn, in that order.
    list.Surface = &surface;
    list.Glyphs = &fonts.Glyphs();
    TKwLabelDIB& caption = list.Add();
    caption.SetText(text);
    list.Measure();
    caption.Draw(x, y);

    const std::vector<uint8_t> png =
        EncodePngXrgb(width, height, reinterpret_cast<const uint32_t*>(surface.ScanLine(0)), surface.Pitch());
    // If the write fails, an error is raised, so the command returns 0 only once the PNG is on
    // disk.
    if (!WriteHostFileAtomic(output, std::string_view(reinterpret_cast<const char*>(png.data()), png.size())))
        RaiseError("cannot write " + output);
    return 0;
}

const TToolCommandRegistrar textCommand(
    {"text",
     "text [--font F.rft ...] [--face-hex H] --text-hex H [--size N] [--style N] [--color 0xBBGGRR] "
     "[--border N] [--border-color C] [--shadow N] [--shadow-color C] [--quality Q] [--alpha A] --surface "
     "WxH [--background C] [--at X,Y] --out OUT.png",
     "one caption drawn by the player's caption renderer, as an RGB PNG of the whole surface", Text});

// Cells of a glyph sheet: up to this many a row.
constexpr int32_t SheetColumns = 16;

// A cell picture for glyph-picture captions: each character once, in the order given, white
// through an alpha plane of its coverage, left to right and row by row. Prints the map text.
int GlyphSheet(const std::vector<std::string>& args)
{
    // The only positional argument is the output file. Any other argument that starts with '-' and
    // is longer than one character is unknown, so a lone "-" counts as a file name.
    std::string fontFile, output, chars;
    int32_t size = 0, cellWidth = 0, cellHeight = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--font")
            fontFile = OptionValue(args, i);
        else if (a == "--size")
            size = Int32Option(args, i, 1, TKwLabelList::MaxFontHeight);
        else if (a == "--cell")
            std::tie(cellWidth, cellHeight) = PairValue(args, i, 'x', 1, 1024);
        else if (a == "--chars-hex")
            chars = HexBytes(a, OptionValue(args, i));
        else if (a.size() > 1 && a[0] == '-')
            throw EUsage{"unknown argument '" + a + "'"};
        else if (output.empty())
            output = a;
        else
            throw EUsage{"one OUT.brm expected"};
    }
    // PairValue always sets both cell sizes at once, each at least 1, so testing cellWidth alone
    // tells whether --cell was given.
    if (fontFile.empty() || size == 0 || cellWidth == 0 || chars.empty() || output.empty())
        throw EUsage{"--font, --size, --cell, --chars-hex and OUT.brm are needed"};
    // Each character once: a second cell of it would never be found.
    std::vector<uint16_t> codes;
    std::string mapText;
    // The characters are walked with CharLength, so a two-byte CP932 character stays whole. A
    // repeated code is dropped from both codes and mapText, which keeps the nth map character
    // matched to cell n.
    for (size_t pos = 0; pos < chars.size();) {
        const size_t length = CharLength(chars, pos);
        const std::string character = chars.substr(pos, length);
        pos += length;
        const uint16_t code = CaptionCodes(character).front();
        if (std::find(codes.begin(), codes.end(), code) != codes.end()) continue;
        codes.push_back(code);
        mapText += character;
    }
    const int32_t count = int32_t(codes.size());
    // Since chars is not empty, count is at least 1. For example, 20 characters give 16 columns
    // and 2 rows, while 5 characters give 5 columns and 1 row.
    const int32_t columns = std::min(count, SheetColumns), rows = (count + SheetColumns - 1) / SheetColumns;
    if (int64_t{columns} * cellWidth * rows * cellHeight > 64 << 20)
        throw EUsage{"the sheet would pass 64 M pixels"};
    const int32_t width = columns * cellWidth, height = rows * cellHeight;

    TFontScope fonts;
    const std::string face = fonts.LoadFace(fontFile, "glyphsheet");
    // DrawGlyph paints white into the 32-bit surface and the glyph's coverage into the 8-bit mask,
    // clipped to the glyph's cell rectangle. Only the mask is read afterwards.
    TDIBX colour(width, height, 32), mask(width, height, 8);
    colour.Fill(0);
    mask.Fill(0);
    const uint32_t white = uint32_t(colour.ColorToPixel(0xFFFFFF));
    for (int32_t i = 0; i < count; ++i) {
        // Cell i starts at column i % 16 and row i / 16. With 24x32 cells, i = 17 starts at (24,
        // 32).
        const int32_t x = i % SheetColumns * cellWidth, y = i / SheetColumns * cellHeight;
        const TFontPixelRef glyph = fonts.Glyphs().GetGlyph(codes[size_t(i)], face, 0, size);
        TFontPixelManager::DrawGlyph(*glyph, colour, mask, false, TRect(x, y, x + cellWidth, y + cellHeight),
                                     white, 0, 0, 0, 0, true, true);
    }
    TBromFrameList list;
    TBromFrame& frame = list.AddFrame();
    // The picture is solid white, so each glyph's shape comes only from the alpha plane copied
    // from the mask below.
    frame.Picture = TPicture(width, height, 24);
    frame.Picture.Fill(frame.Picture.ColorToPixel(0xFFFFFF));
    frame.AlphaPlane = TPicture(width, height, 8);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            frame.AlphaPlane->SetPixel(x, y, mask.GetPixel(x, y));
    TKwBigMemoryStream out;
    list.SaveToStream(out);
    if (!WriteHostFileAtomic(
            output, std::string_view(reinterpret_cast<const char*>(out.Bytes().data()), out.Bytes().size())))
        RaiseError("cannot write " + output);
    // The map text is printed in UTF-8 after the sheet has been written, so it appears only when
    // the write succeeds.
    std::printf("%s\n", Cp932ToUtf8(mapText).c_str());
    return 0;
}

const TToolCommandRegistrar glyphSheetCommand(
    {"glyphsheet", "glyphsheet --font F --size N --cell WxH --chars-hex H OUT.brm",
     "a cell picture for glyph-picture captions (16 cells a row); prints its map text", GlyphSheet});

} // namespace

} // namespace ruko::tool
