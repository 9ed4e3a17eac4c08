// rukotool layout: a markup text laid out as a message window lays it out, printed row by row and
// page by page, and with --png each page drawn fully shown, so authors and translators see whether
// a text fits its window.
#include "command.h"
#include "fontscope.h"

#include "base/error.h"
#include "base/fileio.h"
#include "base/text.h"
#include "graphics/png.h"
#include "words/kwword.h"
#include "words/markup.h"

#include <cstdio>

namespace ruko::tool {

namespace {

// A row's text as the layout printed it: characters, "*" for an image, nothing for operations.
std::string RowText(const TWdRow& row)
{
    std::string text;
    for (const TWdGlyph* g : row.Children)
        text += g->GetKind() == gkImg ? std::string("*") : g->IsLineBreak() ? std::string() : g->GetText();
    return Cp932ToUtf8(text);
}

// Draws the page onto a white 32-bit surface of the window's width by `height`, encodes it as PNG
// and writes it. Prepare(true) and ShowAll run before Draw so every glyph of the page is drawn
// fully shown.
void WritePage(TKwWord& word, TWdPage& page, int32_t height, const std::string& path)
{
    // Option parsing accepts --width 0, so the surface width is raised to at least one pixel.
    const int32_t width = std::max(word.Width, 1);
    TDIBX surface(width, height, 32);
    surface.Fill(uint32_t(surface.ColorToPixel(0xFFFFFF)));
    // The word draws into this surface only while the page is drawn. It is reset to nullptr before
    // the local surface is destroyed on return.
    word.DisplaySurface = &surface;
    word.PageHeight = height;
    page.Prepare(true);
    page.ShowAll();
    page.Draw();
    word.DisplaySurface = nullptr;
    const std::vector<uint8_t> png =
        EncodePngXrgb(width, height, reinterpret_cast<const uint32_t*>(surface.ScanLine(0)), surface.Pitch());
    if (!WriteHostFileAtomic(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size())))
        RaiseError("cannot write " + path);
}

int Layout(const std::vector<std::string>& args)
{
    std::string source, font, pngPrefix;
    // A width of -1 marks --width as not given. Height 0 turns paging off, and size 0 means no
    // size was asked for.
    int32_t width = -1, height = 0, size = 0, lineSpace = 0;
    bool cells = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--width")
            width = Int32Option(args, i, 0, MaxGlyphSurfaceSide);
        else if (a == "--height")
            height = Int32Option(args, i, 1, MaxGlyphSurfaceSide);
        else if (a == "--font")
            font = OptionValue(args, i);
        else if (a == "--size")
            size = Int32Option(args, i, 1, MaxGlyphSize);
        else if (a == "--line-space")
            lineSpace = Int32Option(args, i, -1000, 1000);
        else if (a == "--cells")
            cells = true;
        else if (a == "--png")
            pngPrefix = OptionValue(args, i);
        else if (!a.empty() && a[0] == '-')
            throw EUsage{"unknown option '" + a + "'"};
        else if (source.empty())
            source = a;
        else
            throw EUsage{"one TEXT file only"};
    }
    // An input file and --width are both required; either missing ends as a usage error (exit 2).
    if (source.empty() || width < 0) throw EUsage{"TEXT and --width are needed"};

    std::string utf8, text;
    if (!ReadHostFile(source, utf8)) RaiseError(source + ": cannot read");
    // A leading UTF-8 byte-order mark is dropped before conversion, so it never reaches the layout
    // as text.
    if (utf8.size() >= 3 && utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) utf8.erase(0, 3);
    // The layout works on CP932 text. A character CP932 cannot hold stops the command with an
    // error instead of being replaced.
    if (!TryUtf8ToCp932(utf8, text)) RaiseError(source + ": not UTF-8 text that CP932 can hold");

    TFontScope fonts;
    TKwWord word;
    // A pixel-font file is loaded and its face name becomes the default font. Any other non-empty
    // --font is taken as a face name.
    if (IsPixelFontPath(font)) {
        const TPixelFontSection* section = fonts.LoadFiles({font}, "layout");
        if (!section) RaiseError(font + ": no pixel font in it");
        word.DefaultFont = section->Header.FaceName;
        // A pixel font is drawn at its own size unless another is asked for.
        if (size == 0) size = section->Header.CharSize;
    } else if (!font.empty()) {
        word.DefaultFont = Utf8ToCp932(font);
    }
    // With neither --size nor a pixel font's own size, glyphs are laid out at size 12.
    word.DefaultSize = size > 0 ? size : 12;
    word.LineSpacing = lineSpace;
    word.FontChangeable = cells;
    word.Width = width;
    word.PageHeight = height;
    // Pages are cut only when --height is given; otherwise all rows fall on one page.
    word.Paging = height > 0;
    word.SetText(SplitLines(text));
    // Every glyph, from the first to the last, is evaluated before Layout splits the text into
    // pages and rows.
    word.EvaluateRange(0, word.GetGlyphCount() - 1, false);
    TWdPageList pages;
    word.Layout(pages);

    for (size_t p = 0; p < pages.size(); ++p) {
        const TWdPage& page = *pages[p];
        // Each row prints its y, height, start x and the width it fills after StartX (Width minus
        // StartX), then its text from RowText.
        std::printf("page %zu/%zu height %lld\n", p + 1, pages.size(), static_cast<long long>(page.Height));
        for (const std::unique_ptr<TWdRow>& row : page.Rows)
            std::printf("  y=%lld h=%lld x=%lld w=%lld %s\n", static_cast<long long>(row->Y),
                        static_cast<long long>(row->Height), static_cast<long long>(row->StartX),
                        static_cast<long long>(row->Width - row->StartX), RowText(*row).c_str());
    }
    if (!pngPrefix.empty()) {
        for (size_t p = 0; p < pages.size(); ++p) {
            // With --height every PNG is that tall. Otherwise each takes its page's own height,
            // clamped to 1..MaxGlyphSurfaceSide, so a page of height 0 still gives a one-pixel
            // image.
            const int32_t shown =
                height > 0 ? height : int32_t(std::clamp<int64_t>(pages[p]->Height, 1, MaxGlyphSurfaceSide));
            // Pages are numbered from 1, so --png out writes out-1.png, out-2.png and so on.
            WritePage(word, *pages[p], shown, pngPrefix + "-" + std::to_string(p + 1) + ".png");
        }
    }
    return 0;
}

// The registrar's constructor runs at static initialization and appends the command to the tool's
// registry, where main finds it by name.
const TToolCommandRegistrar layoutCommand(
    {"layout",
     "layout TEXT --width W [--height H] [--font FACE|F.rft] [--size N] [--line-space N] [--cells] "
     "[--png PREFIX]",
     "a UTF-8 markup text laid out as a message window does: each page's rows, and with --png each "
     "page fully shown (PREFIX-1.png, ...)",
     Layout});

} // namespace

} // namespace ruko::tool
