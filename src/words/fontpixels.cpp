/*
 * Builds and caches the 8-bit glyph bitmaps every text is drawn from, keyed by character code,
 * face name, style, size and quality. GetGlyph looks a key up through 256 buckets of iterators
 * into a most-recently-used list. On a miss it calls MakeGlyph, which tries user aliases,
 * installed faces and pixel fonts, then the command-line font files, then the first default face,
 * and finally fontconfig's best face for the character. EnsureInstalled builds the installed list
 * lazily, on first need, and adds the four Windows default names as copies of IPA faces or of
 * fontconfig matches. Renew replaces the identity token whenever fonts or aliases added later may
 * change the glyphs that are made.
 */
#include "words/fontpixels.h"

#include "base/error.h"
#include "base/text.h"
#include "words/packfonts.h"

#include <algorithm>
#include <cstring>

namespace ruko {

TFontPixelManager* FontPixelMan = nullptr;

namespace {

struct TDefaultFace
{
    const char* NameUtf8;
    const char* IpaFamily;
    const char* Generic; // fontconfig's family when the IPA face is missing
    bool FixedPitch;
};

// "ＭＳ ゴシック" first: it is also the face every missing character falls back to.
constexpr TDefaultFace DefaultFaces[] = {
    {"ＭＳ ゴシック", "IPAGothic", "sans-serif", true},
    {"ＭＳ 明朝", "IPAMincho", "serif", true},
    {"ＭＳ Ｐゴシック", "IPAPGothic", "sans-serif", false},
    {"ＭＳ Ｐ明朝", "IPAPMincho", "serif", false},
};

// Converted to CP932 once, on the first call. Index i matches DefaultFaces[i].
const std::string& DefaultFaceName(size_t i)
{
    // Never destroyed, like every cache in static storage: an exit() from a library finds it whole.
    static const std::vector<std::string>& names = *new std::vector<std::string>([] {
        std::vector<std::string> out;
        for (const TDefaultFace& face : DefaultFaces)
            out.push_back(Utf8ToCp932(face.NameUtf8));
        return out;
    }());
    return names[i];
}

bool NamesFamily(const TFaceFamily& family, std::string_view face)
{
    // Matches any of the family's names, not only its Name, comparing with SameText.
    return std::any_of(family.Families.begin(), family.Families.end(),
                       [&](const std::string& name) { return SameText(name, face); });
}

// Where a glyph's bitmap sits and the font's bars, from a pixel font or a rendered face alike.
struct TPlacement
{
    int32_t Left, Top, Advance;                                // bitmap left and top from the origin, advance
    int32_t Ascent, UnderlineSize, StrikePosition, StrikeSize; // positions above the base line
};

// Turns origin-relative placement (y up) into cell-relative metrics, doing the arithmetic in 64
// bits so extreme values clamp instead of overflowing. Example: Left -1, Top 10, Advance 8, Ascent
// 12 and width 9 give LeftBearing 0, TopOffset 2, RightSpace 0 (8 − 9 − 0 clamped), CharA -1,
// CharB 9 and CharC 0.
void SetMetrics(TFontPixel& glyph, const TPlacement& p)
{
    const int32_t width = glyph.Bitmap.Width();
    glyph.LeftBearing = std::max(0, p.Left);
    glyph.TopOffset = std::max(0, int32_t(std::clamp<int64_t>(int64_t(p.Ascent) - p.Top, 0, INT32_MAX)));
    glyph.RightSpace =
        int32_t(std::clamp<int64_t>(int64_t(p.Advance) - width - glyph.LeftBearing, 0, INT32_MAX));
    glyph.CharA = p.Left;
    glyph.CharB = width;
    glyph.CharC = int32_t(std::clamp<int64_t>(int64_t(p.Advance) - p.Left - width, INT32_MIN, INT32_MAX));
    // The bar fields are set only for styles that draw the bar; otherwise they keep what the glyph
    // already holds.
    if (glyph.Style & FsUnderline) glyph.UnderlineSize = p.UnderlineSize;
    if (glyph.Style & FsStrikeOut) {
        glyph.StrikePosition =
            int32_t(std::clamp<int64_t>(int64_t(p.Ascent) - p.StrikePosition, INT32_MIN, INT32_MAX));
        glyph.StrikeSize = p.StrikeSize;
    }
}

} // namespace

TFontPixelManager::TFontPixelManager(TPixelFontManager* pixelFonts, bool installedFaces)
    : pixelFonts_(pixelFonts), identity_(std::make_shared<char>()), useInstalled_(installedFaces)
{
}

void TFontPixelManager::Renew()
{
    // Holders of glyphs outside the cache see a new pointer. The cached glyphs themselves are not
    // touched here.
    identity_ = std::make_shared<char>();
}

TFontPixelManager::~TFontPixelManager() = default;

void TFontPixelManager::SetQuality(int32_t quality)
{
    quality_ = std::clamp(quality, 0, 3);
}

const TInstalledFont* TFontPixelManager::FindIn(const std::vector<TInstalledFont>& list,
                                                std::string_view face)
{
    for (const TInstalledFont& font : list)
        if (NamesFamily(font.Family, face)) return &font;
    return nullptr;
}

void TFontPixelManager::EnsureInstalled()
{
    if (enumerated_) return;
    // The flag is set before the useInstalled_ check, so with installed faces turned off the list
    // stays empty and fontconfig is never asked.
    enumerated_ = true;
    if (!useInstalled_) return;
    for (TFaceFamily& family : faces_.EnumerateJapanese())
        installed_.push_back(TInstalledFont{std::move(family), false});
    // Command-line faces join after the enumerated ones, and only under a name not already listed.
    for (const TFaceFamily& family : commandLineFaces_)
        if (!FindIn(installed_, family.Name)) installed_.push_back(TInstalledFont{family, false});
    for (size_t i = 0; i < std::size(DefaultFaces); ++i) {
        const std::string& name = DefaultFaceName(i);
        if (FindIn(installed_, name)) continue; // a face really installed under the Windows name
        TFaceFamily family;
        // A default name takes the files of the installed IPA face when there is one, and
        // otherwise fontconfig's best Japanese match for the generic family.
        if (const TInstalledFont* ipa = FindIn(installed_, DefaultFaces[i].IpaFamily))
            family = ipa->Family;
        else
            family = faces_.BestJapanese(DefaultFaces[i].Generic);
        // If neither source gives a regular file, that default name is not offered.
        if (family.Styles[0].Empty()) continue;
        // The copy answers only to the Windows name, keeping the source's files but with its own
        // fixed pitch.
        family.Name = name;
        family.Families = {name};
        family.FixedPitch = DefaultFaces[i].FixedPitch;
        installed_.push_back(TInstalledFont{std::move(family), true});
    }
    // The stable sort keeps the enumeration order among equal names, so FindIn returns the one
    // enumerated first.
    std::stable_sort(installed_.begin(), installed_.end(),
                     [](const TInstalledFont& a, const TInstalledFont& b) {
                         return CompareText(a.Family.Name, b.Family.Name) < 0;
                     });
    // A KeepDefaultFontsOnly call made before enumeration takes effect here.
    if (keepDefaultOnly_) DropAllButDefaults();
}

const TInstalledFont* TFontPixelManager::FindInstalled(std::string_view face)
{
    EnsureInstalled();
    // User aliases are searched first, so an alias shadows an installed face of the same name.
    if (const TInstalledFont* alias = FindIn(userAliases_, face)) return alias;
    return FindIn(installed_, face);
}

int32_t TFontPixelManager::GetCharset(std::string_view face)
{
    return FindInstalled(face) ? 128 : 1;
}

std::vector<std::string> TFontPixelManager::ListFonts(bool fixedOnly)
{
    EnsureInstalled();
    std::vector<std::string> names;
    for (const TInstalledFont& font : installed_)
        if (!fixedOnly || font.Family.FixedPitch) names.push_back(font.Family.Name);
    if (pixelFonts_)
        for (int i = 0; i < pixelFonts_->GetCount(); ++i) {
            const TPixelFontHeader& header = pixelFonts_->GetSection(i).Header;
            // Only pixel fonts whose header is marked listed appear, and only under a name no
            // installed face has already given.
            if (!header.Listed) continue;
            if (std::none_of(names.begin(), names.end(),
                             [&](const std::string& name) { return SameText(name, header.FaceName); }))
                names.push_back(header.FaceName);
        }
    return names;
}

void TFontPixelManager::KeepDefaultFontsOnly()
{
    keepDefaultOnly_ = true;
    // Before enumeration only the flag is set, and EnsureInstalled drops the rest later.
    if (enumerated_) DropAllButDefaults();
    Renew();
}

void TFontPixelManager::DropAllButDefaults()
{
    // Keeps every entry whose Name equals a default name, including a real face installed under
    // that name.
    std::erase_if(installed_, [](const TInstalledFont& font) {
        for (size_t i = 0; i < std::size(DefaultFaces); ++i)
            if (SameText(font.Family.Name, DefaultFaceName(i))) return false;
        return true;
    });
}

bool TFontPixelManager::AddFontFile(const std::string& hostPath)
{
    std::vector<TFaceFamily> families = faces_.QueryFile(hostPath);
    if (families.empty()) return false;
    // Every family joins commandLineFaces_, even when its name is already installed. It is added
    // to the installed list now only if enumeration has run; otherwise EnsureInstalled adds it
    // later.
    for (TFaceFamily& family : families) {
        if (enumerated_ && !FindIn(installed_, family.Name)) {
            installed_.push_back(TInstalledFont{family, false});
            std::stable_sort(installed_.begin(), installed_.end(),
                             [](const TInstalledFont& a, const TInstalledFont& b) {
                                 return CompareText(a.Family.Name, b.Family.Name) < 0;
                             });
        }
        commandLineFaces_.push_back(std::move(family));
    }
    Renew();
    return true;
}

bool TFontPixelManager::AddAlias(const std::string& asked, const std::string& face)
{
    const TInstalledFont* target = FindInstalled(face);
    if (!target) return false;
    // The target's family is copied, so the alias keeps the files it has now. Inserting at the
    // front makes the latest alias for a name win in FindIn.
    TFaceFamily family = target->Family;
    family.Name = asked;
    family.Families = {asked};
    userAliases_.insert(userAliases_.begin(), TInstalledFont{std::move(family), true});
    Renew();
    return true;
}

TFontPixelRef TFontPixelManager::GetGlyph(uint16_t code, std::string_view face, int32_t style, int32_t size)
{
    // Buckets are chosen by the low byte of the code. They hold iterators into mru_, which stay
    // valid through splice and through push_front.
    std::vector<TMru::iterator>& bucket = buckets_[code & 0xFF];
    for (TMru::iterator it : bucket) {
        const TFontPixel& glyph = **it;
        // The face is compared exactly here, unlike the lookups, so spellings that differ in case
        // are cached apart. Quality is part of the key, so a SetQuality call leads to new glyphs.
        if (glyph.CharCode == code && glyph.Size == size && glyph.Style == style &&
            glyph.Quality == quality_ && glyph.FontName == face) {
            mru_.splice(mru_.begin(), mru_, it);
            return *it;
        }
    }
    auto glyph = std::make_shared<TFontPixel>();
    glyph->CharCode = code;
    glyph->FontName.assign(face);
    glyph->Size = size;
    glyph->Style = style;
    glyph->Quality = quality_;
    MakeGlyph(*glyph);
    mru_.push_front(glyph);
    bucket.push_back(mru_.begin());
    // The least recently used glyph leaves the list together with its bucket entry. A caller still
    // holding it keeps it alive through the shared pointer.
    if (mru_.size() > CacheLimit) {
        const TMru::iterator last = std::prev(mru_.end());
        std::vector<TMru::iterator>& owner = buckets_[(*last)->CharCode & 0xFF];
        owner.erase(std::find(owner.begin(), owner.end(), last));
        mru_.pop_back();
    }
    return glyph;
}

TCharMetrics TFontPixelManager::GetCharMetrics(uint16_t code, std::string_view face, int32_t style,
                                               int32_t size)
{
    const TFontPixelRef glyph = GetGlyph(code, face, style, size);
    return TCharMetrics{glyph->LeftBearing, glyph->Bitmap.Width(), glyph->RightSpace};
}

void TFontPixelManager::MakeGlyph(TFontPixel& glyph)
{
    EnsureInstalled();
    const std::string& face = glyph.FontName;
    if (const TInstalledFont* alias = FindIn(userAliases_, face)) {
        if (FromFamily(glyph, alias->Family)) return;
    } else {
        const TInstalledFont* installed = FindIn(installed_, face);
        // A real installed face draws first. For an alias or an unknown name, a pixel font of that
        // name is tried before the alias's files.
        if (installed && !installed->Alias) {
            if (FromFamily(glyph, installed->Family)) return;
        } else {
            // A pixel font beats an alias of the same name.
            if (FromPixelFont(glyph, face)) return;
            if (installed && FromFamily(glyph, installed->Family)) return;
        }
    }
    for (const TFaceFamily& family : commandLineFaces_)
        if (FromFamily(glyph, family)) return;
    const std::string& standard = DefaultFaceName(0);
    // The pixel font of the standard name is not tried a second time when the face asked for was
    // already that name.
    if (!SameText(face, standard) && FromPixelFont(glyph, standard)) return;
    const TInstalledFont* gothic = FindIn(installed_, standard);
    if (gothic && FromFamily(glyph, gothic->Family)) return;
    // fontconfig needs Unicode, so the CP932 code is converted first. This step is skipped when
    // installed faces are turned off.
    const TFaceFile best =
        useInstalled_ ? faces_.BestForChar(Cp932CodeToUnicode(glyph.CharCode)) : TFaceFile();
    if (!best.Empty() && FromFile(glyph, best)) return;
    // Reaching this point leaves the glyph blank. An error is raised only when "ＭＳ ゴシック" is not
    // installed at all.
    if (!gothic) RaiseError(Utf8ToCp932("標準フォントがインストールされていません"));
}

bool TFontPixelManager::FromPixelFont(TFontPixel& glyph, std::string_view face)
{
    if (!pixelFonts_) return false;
    TPixelGlyphInfo info;
    if (!pixelFonts_->GetGlyph(face, glyph.Size, glyph.Style, glyph.CharCode, glyph.Bitmap, info)) {
        // Resets the bitmap to a blank, so the next source in the chain starts from empty.
        glyph.Bitmap.SetSize(0, 0, 8);
        return false;
    }
    const TPixelGlyphRecord& r = info.Glyph;
    const TPixelFontHeader& h = *info.Header;
    SetMetrics(glyph, {r.OriginX, r.OriginY, r.AdvanceX, h.Ascent, h.UnderscoreSize, h.StrikePosition,
                       h.StrikeSize});
    return true;
}

bool TFontPixelManager::FromFamily(TFontPixel& glyph, const TFaceFamily& family)
{
    TRenderedGlyph rendered;
    switch (faces_.Render(family, Cp932CodeToUnicode(glyph.CharCode), glyph.Size, glyph.Style, quality_,
                          rendered)) {
    case TRenderResult::Rendered:
        FinishRendered(glyph, rendered);
        return true;
    case TRenderResult::Missing:
        return false;
    case TRenderResult::Failed:
        break;
    }
    return true; // a failed render empties this glyph only
}

bool TFontPixelManager::FromFile(TFontPixel& glyph, const TFaceFile& file)
{
    TRenderedGlyph rendered;
    // The file's face gets only bold and italic from the style bits. As in FromFamily, a failed
    // render still ends the chain.
    const bool bold = glyph.Style & FsBold, italic = glyph.Style & FsItalic;
    const TRenderResult result = faces_.RenderFile(file, bold, italic, Cp932CodeToUnicode(glyph.CharCode),
                                                   glyph.Size, quality_, rendered);
    if (result == TRenderResult::Rendered) FinishRendered(glyph, rendered);
    return result != TRenderResult::Missing;
}

void TFontPixelManager::FinishRendered(TFontPixel& glyph, const TRenderedGlyph& rendered)
{
    glyph.Bitmap.SetSize(rendered.Width, rendered.Height, 8);
    // The coverage is packed, Width bytes per row, so it is copied row by row into scan lines
    // whose pitch may differ.
    for (int32_t y = 0; y < rendered.Height; ++y)
        std::memcpy(glyph.Bitmap.ScanLine(y), rendered.Coverage.data() + size_t(y) * size_t(rendered.Width),
                    size_t(rendered.Width));
    SetMetrics(glyph, {rendered.Left, rendered.Top, rendered.Advance, rendered.Ascent, rendered.UnderlineSize,
                       rendered.StrikePosition, rendered.StrikeSize});
}

} // namespace ruko
