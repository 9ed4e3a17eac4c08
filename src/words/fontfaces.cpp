/*
 * Opens font files through FreeType, renders single glyphs as 8-bit coverage maps and reports each
 * glyph's pixel metrics. Opened faces and their per-pixel-size size objects are cached in TImpl,
 * keyed by path and face index, for as long as the TFontFaces lives. Render picks the family file
 * closest to the wanted style, and RenderFile synthesizes any missing bold or italic on the
 * outline before rasterizing it. Gray output is then mapped through a per-quality table, while
 * quality 0 or below rasterizes one bit per pixel.
 */
#include "words/fontfaces.h"

#include "base/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace ruko {

namespace {

// Nothing bigger is ever kept as one glyph; pixel fonts have the same cap.
constexpr int32_t MaxGlyphSide = 4096;
// The shear of a made italic (about 12 degrees), as 16.16.
constexpr FT_Fixed ItalicShear = 0x0366A;

// Builds a table that snaps each gray value to the nearest of a fixed list of levels, picked by
// index round(v * top / 255); for quality 1, top is 4, so v = 100 gives 1.57, which rounds to 2
// and maps to 127. Quality 3 has 65 levels, so its top is 64.
std::array<uint8_t, 256> MakeTable(int quality)
{
    std::array<uint8_t, 256> table{};
    // Quality 0 or below is a hard threshold: values 0..127 become 0 and 128..255 become 255.
    if (quality <= 0) {
        for (int v = 0; v < 256; ++v)
            table[size_t(v)] = v >= 128 ? 255 : 0;
        return table;
    }
    std::vector<int> levels;
    if (quality == 1) {
        levels = {0, 79, 127, 207, 255};
    } else if (quality == 2) {
        levels = {0, 43, 55, 67, 79, 91, 103, 115, 159, 171, 183, 195, 207, 219, 231, 243, 255};
    } else {
        levels = {0, 18};
        for (int v = 21; v <= 36; v += 3)
            levels.push_back(v);
        for (int v = 55; v <= 100; v += 3)
            levels.push_back(v);
        for (int v = 119; v <= 164; v += 3)
            levels.push_back(v);
        for (int v = 183; v <= 255; v += 3)
            levels.push_back(v);
    }
    const int top = int(levels.size()) - 1;
    for (int v = 0; v < 256; ++v)
        table[size_t(v)] = uint8_t(levels[size_t(std::lround(double(v) * top / 255.0))]);
    return table;
}

// Rounds a 26.6 value to the nearest whole pixel; 95 (1.48 px) gives 127 >> 6 = 1, and -32 gives
// 0.
int32_t Round26(FT_Pos value)
{
    return int32_t((value + 32) >> 6);
}

} // namespace

const std::array<uint8_t, 256>& CoverageTable(int quality)
{
    // The four tables are built once, on first use; clamping sends quality 7 to table 3 and -2 to
    // table 0.
    static const std::array<std::array<uint8_t, 256>, 4> tables{MakeTable(0), MakeTable(1), MakeTable(2),
                                                                MakeTable(3)};
    return tables[size_t(std::clamp(quality, 0, 3))];
}

struct TFontFaces::TImpl
{
    FT_Library library = nullptr;
    struct TOpenFace
    {
        FT_Face face = nullptr;
        std::map<int32_t, FT_Size> sizes;
        // -1 means no size is known to be active, so the next Activate must activate one.
        int32_t activeSize = -1;
    };
    std::map<std::pair<std::string, int>, TOpenFace> faces;
    // Files that failed to open stay failed for the run.
    std::map<std::pair<std::string, int>, bool> broken;

    ~TImpl()
    {
        for (auto& [key, open] : faces)
            if (open.face) FT_Done_Face(open.face); // frees its sizes too
        if (library) FT_Done_FreeType(library);
    }

    TOpenFace* Open(const TFaceFile& file)
    {
        const auto key = std::make_pair(file.Path, file.Index);
        auto found = faces.find(key);
        if (found != faces.end()) return &found->second;
        if (broken.count(key)) return nullptr;
        // The library is created lazily on first open; if that fails nothing is marked broken, so
        // a later call tries again.
        if (!library && FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            return nullptr;
        }
        FT_Face face = nullptr;
        // Faces that are not scalable are refused, since RenderFile only draws outlines.
        if (FT_New_Face(library, file.Path.c_str(), file.Index, &face) != 0 || !FT_IS_SCALABLE(face)) {
            if (face) FT_Done_Face(face);
            broken[key] = true;
            return nullptr;
        }
        // The result is ignored; a face without a Unicode charmap just finds fewer characters.
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        TOpenFace& open = faces[key];
        open.face = face;
        return &open;
    }

    // One size object per pixel size, so alternating sizes never re-run the hinting set-up.
    bool Activate(TOpenFace& open, int32_t size)
    {
        if (open.activeSize == size) return true;
        auto found = open.sizes.find(size);
        if (found == open.sizes.end()) {
            FT_Size ftSize = nullptr;
            if (FT_New_Size(open.face, &ftSize) != 0) return false;
            FT_Activate_Size(ftSize);
            // Asks for a height of size pixels in 26.6; width 0 lets FreeType use the height for
            // the width as well.
            FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_REAL_DIM, 0, FT_Long(size) << 6, 0, 0};
            if (FT_Request_Size(open.face, &request) != 0) {
                FT_Done_Size(ftSize);
                // The new size was activated above and has just been freed, so the face has no
                // known active size.
                open.activeSize = -1;
                return false;
            }
            found = open.sizes.emplace(size, ftSize).first;
        } else if (FT_Activate_Size(found->second) != 0) {
            return false;
        }
        open.activeSize = size;
        return true;
    }
};

TFontFaces::TFontFaces() : impl_(std::make_unique<TImpl>()) {}

TFontFaces::~TFontFaces() = default;

bool TFontFaces::HasChar(const TFaceFile& file, char32_t unicode)
{
    TImpl::TOpenFace* open = impl_->Open(file);
    // Character 0 is always reported absent, matching RenderFile.
    return open && unicode != 0 && FT_Get_Char_Index(open->face, unicode) != 0;
}

TRenderResult TFontFaces::Render(const TFaceFamily& family, char32_t unicode, int32_t size, int32_t style,
                                 int32_t quality, TRenderedGlyph& out)
{
    // Bit 1 is bold and bit 2 is italic; masking keeps the Styles index within 0..3.
    style &= 3;
    // The family's own face for the style, else the nearest one with the missing part made.
    for (int from : {style, style & 1, style & 2, 0}) {
        const TFaceFile& file = family.Styles[size_t(from)];
        if (file.Empty()) continue;
        return RenderFile(file, (style & 1) && !(from & 1), (style & 2) && !(from & 2), unicode, size,
                          quality, out);
    }
    return TRenderResult::Failed;
}

TRenderResult TFontFaces::RenderFile(const TFaceFile& file, bool synthBold, bool synthItalic,
                                     char32_t unicode, int32_t size, int32_t quality, TRenderedGlyph& out)
{
    // Reset first, so every early return leaves default metrics and no coverage.
    out = TRenderedGlyph();
    TImpl::TOpenFace* open = impl_->Open(file);
    if (!open) return TRenderResult::Failed;
    FT_Face face = open->face;
    const FT_UInt index = unicode ? FT_Get_Char_Index(face, unicode) : 0;
    if (index == 0) return TRenderResult::Missing;
    if (size <= 0 || !impl_->Activate(*open, size)) return TRenderResult::Failed;

    const FT_Size_Metrics& metrics = face->size->metrics;
    out.Ascent = Round26(metrics.ascender);
    // Font-unit thickness scaled by y_scale to 26.6 and then rounded, never thinner than one
    // pixel.
    out.UnderlineSize = std::max(1, Round26(FT_MulFix(face->underline_thickness, metrics.y_scale)));
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
        out.StrikeSize = std::max(1, Round26(FT_MulFix(os2->yStrikeoutSize, metrics.y_scale)));
        out.StrikePosition = Round26(FT_MulFix(os2->yStrikeoutPosition, metrics.y_scale));
    } else {
        out.StrikeSize = out.UnderlineSize;
        // Without a usable OS/2 table, an ascent of 12 gives a strike position of 4.
        out.StrikePosition = out.Ascent / 3;
    }

    // Every Quality loads the same outline, so a glyph has one black box at every level.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return TRenderResult::Failed;
    FT_GlyphSlot slot = face->glyph;
    FT_Outline& outline = slot->outline;
    FT_Pos advance = slot->advance.x;
    if (synthBold) {
        // Strength is one 24th of the em in 26.6; at a 24 px size the em is about 1536, giving 64,
        // or one pixel. The advance grows by the same amount.
        const FT_Pos strength = std::max<FT_Pos>(FT_MulFix(face->units_per_EM, metrics.y_scale) / 24, 1);
        FT_Outline_EmboldenXY(&outline, strength, strength);
        advance += strength;
    }
    if (synthItalic) {
        // x' = x + shear * y, so points lean right as they rise; the advance is unchanged.
        FT_Matrix shear{0x10000, ItalicShear, 0, 0x10000};
        FT_Outline_Transform(&outline, &shear);
    }
    out.Advance = Round26(advance);

    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    // Floors the minimum and ceils the maximum to whole pixels; xMin -10 becomes -1 and xMax 130
    // becomes 3, a width of 4.
    const FT_Pos left = box.xMin >> 6, bottom = box.yMin >> 6;
    const FT_Pos right = (box.xMax + 63) >> 6, top = (box.yMax + 63) >> 6;
    if (right - left > MaxGlyphSide || top - bottom > MaxGlyphSide) return TRenderResult::Failed;
    out.Left = int32_t(left);
    out.Top = int32_t(top);
    // A blank still counts as rendered, keeping its advance and metrics but with no coverage.
    if (right <= left || top <= bottom || outline.n_points == 0) {
        out.Left = 0;
        out.Top = 0;
        return TRenderResult::Rendered; // a blank
    }
    const int32_t width = int32_t(right - left), height = int32_t(top - bottom);
    // Moves the box's bottom-left corner to the origin so the bitmap covers exactly the box.
    FT_Outline_Translate(&outline, -left * 64, -bottom * 64);

    const bool mono = quality <= 0;
    // Mono rows are packed 8 pixels per byte, so a width of 10 needs a pitch of 2.
    const int32_t pitch = mono ? (width + 7) / 8 : width;
    std::vector<uint8_t> raster(size_t(pitch) * size_t(height), 0);
    FT_Bitmap bitmap;
    FT_Bitmap_Init(&bitmap);
    bitmap.rows = unsigned(height);
    bitmap.width = unsigned(width);
    bitmap.pitch = pitch; // positive: the first row is the top one
    bitmap.buffer = raster.data();
    bitmap.pixel_mode = mono ? FT_PIXEL_MODE_MONO : FT_PIXEL_MODE_GRAY;
    bitmap.num_grays = 256;
    // FreeType draws into the vector's buffer, which the code owns and frees.
    if (FT_Outline_Get_Bitmap(impl_->library, &outline, &bitmap) != 0) return TRenderResult::Failed;

    out.Width = width;
    out.Height = height;
    out.Coverage.resize(size_t(width) * size_t(height));
    uint8_t* to = out.Coverage.data();
    if (mono) {
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = raster.data() + size_t(y) * size_t(pitch);
            for (int32_t x = 0; x < width; ++x)
                *to++ = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        }
    } else {
        const std::array<uint8_t, 256>& table = CoverageTable(quality);
        for (uint8_t v : raster)
            *to++ = table[v];
    }
    return TRenderResult::Rendered;
}

} // namespace ruko
