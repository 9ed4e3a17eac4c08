#pragma once
// The process-wide font objects the player's text renderers read, set up for the length of one
// rukotool command and given the fonts of its command line.
#include "base/error.h"
#include "base/text.h"
#include "io/bigstream.h"
#include "words/fontpixels.h"
#include "words/packfonts.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ruko::tool {

inline bool IsPixelFontPath(const std::string& path)
{
    return path.size() >= 4 && LowerCaseText(path.substr(path.size() - 4)) == ".rft";
}

class TFontScope
{
  public:
    TFontScope() : savedPixels_(PixelFontMan), savedGlyphs_(FontPixelMan)
    {
        PixelFontMan = &pixelFonts_;
        FontPixelMan = &glyphs_;
    }
    ~TFontScope()
    {
        FontPixelMan = savedGlyphs_;
        PixelFontMan = savedPixels_;
    }
    TFontScope(const TFontScope&) = delete;
    TFontScope& operator=(const TFontScope&) = delete;

    TPixelFontManager& PixelFonts() { return pixelFonts_; }
    TFontPixelManager& Glyphs() { return glyphs_; }

    // Pixel fonts (".rft") and TrueType/OpenType files. A damaged font is refused whole (the
    // command fails): nothing is drawn with another face instead. Answers the last pixel font
    // loaded, or none.
    const TPixelFontSection* LoadFiles(const std::vector<std::string>& paths, const char* command)
    {
        const TPixelFontSection* last = nullptr;
        for (const std::string& path : paths) {
            if (IsPixelFontPath(path)) {
                std::unique_ptr<TRangeStream> stream = TRangeStream::OpenFile(path);
                if (!stream) RaiseError(Utf8ToCp932(path + ":ファイルがありません"));
                if (TPixelFontSection* section =
                        pixelFonts_.LoadFontStream(Utf8ToCp932(path), std::move(stream)))
                    last = section;
                else
                    std::fprintf(stderr, "rukotool %s: %s: the same font was given before\n", command,
                                 path.c_str());
            } else if (!glyphs_.AddFontFile(path)) {
                RaiseError("--font " + path + ": no usable face in it");
            }
        }
        return last;
    }

    // One font file as LoadFiles takes it; answers the (first) face it holds, or "" when the same
    // pixel font was given before.
    std::string LoadFace(const std::string& path, const char* command)
    {
        if (IsPixelFontPath(path)) {
            const TPixelFontSection* section = LoadFiles({path}, command);
            return section ? section->Header.FaceName : std::string();
        }
        const std::vector<TFaceFamily> families = glyphs_.Faces().QueryFile(path);
        if (families.empty()) RaiseError("--font " + path + ": no usable face in it");
        LoadFiles({path}, command);
        return families.front().Name;
    }

  private:
    TPixelFontManager pixelFonts_;
    TFontPixelManager glyphs_{&pixelFonts_};
    TPixelFontManager* savedPixels_;
    TFontPixelManager* savedGlyphs_;
};

} // namespace ruko::tool
