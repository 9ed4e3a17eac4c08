// The installed faces as fontconfig lists and matches them. The browser build has no font
// configuration: there the lists are empty, and the console says so once.
#include "words/fontfaces.h"

#include "base/text.h"

#ifdef __EMSCRIPTEN__
#include <cstdio>
#else
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#endif

namespace ruko {

#ifdef __EMSCRIPTEN__

namespace {

void SayNoInstalledFonts()
{
    static bool said = false;
    if (said) return;
    said = true;
    std::fprintf(stderr, "rukoplay: installed fonts are not in the browser build: only the title's own "
                         "fonts and pixel fonts draw text\n");
}

} // namespace

std::vector<TFaceFamily> TFontFaces::EnumerateJapanese()
{
    SayNoInstalledFonts();
    return {};
}

std::vector<TFaceFamily> TFontFaces::QueryFile(const std::string&)
{
    SayNoInstalledFonts();
    return {};
}

TFaceFamily TFontFaces::BestJapanese(const std::string&)
{
    SayNoInstalledFonts();
    return {};
}

TFaceFile TFontFaces::BestForChar(char32_t)
{
    SayNoInstalledFonts();
    return {};
}

#else

namespace {

// FcInit runs once, on the first call, through the function-local static. Its result is
// remembered, so a failed initialisation is never retried and every query below then returns an
// empty result.
bool EnsureFontconfig()
{
    static const bool ready = FcInit();
    return ready;
}

// The family names of a pattern in CP932 and the index of the "ja" one (else 0); empty when the
// pattern has no convertible name.
std::vector<std::string> FamilyNames(FcPattern* pattern, size_t& listed)
{
    std::vector<std::string> names;
    listed = 0;
    bool haveJa = false;
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        std::string cp932;
        // A name that does not convert is skipped, so positions shift: `listed` is taken from
        // names.size() before the push and counts converted names only, not fontconfig's index i.
        if (!TryUtf8ToCp932(reinterpret_cast<const char*>(family), cp932)) continue;
        FcChar8* lang = nullptr;
        // Only the first "ja" name counts. Example: with entries "IPAGothic" (en) and "IPAゴシック"
        // (ja), both converting, listed becomes 1. If "IPAGothic" failed to convert, it would be
        // 0.
        if (!haveJa && FcPatternGetString(pattern, FC_FAMILYLANG, i, &lang) == FcResultMatch &&
            std::strcmp(reinterpret_cast<const char*>(lang), "ja") == 0) {
            haveJa = true;
            listed = names.size();
        }
        names.push_back(std::move(cp932));
    }
    return names;
}

// Gives an index 0..3 into TFaceFamily::Styles: bit 1 for demibold or heavier, bit 2 for any slant
// other than roman. A missing weight or slant keeps the regular/roman default. Example: bold
// italic gives 1 | 2 = 3.
int StyleOf(FcPattern* pattern)
{
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
    return (weight >= FC_WEIGHT_DEMIBOLD ? 1 : 0) | (slant != FC_SLANT_ROMAN ? 2 : 0);
}

// With no FC_FILE the result stays empty, and Group skips the pattern. The face index keeps its
// default when the pattern has none.
TFaceFile FileOf(FcPattern* pattern)
{
    TFaceFile file;
    FcChar8* path = nullptr;
    if (FcPatternGetString(pattern, FC_FILE, 0, &path) != FcResultMatch) return file;
    file.Path = reinterpret_cast<const char*>(path);
    FcPatternGetInteger(pattern, FC_INDEX, 0, &file.Index);
    return file;
}

bool IsOutline(FcPattern* pattern)
{
    // A pattern without FC_OUTLINE keeps this default and counts as an outline face.
    FcBool outline = FcTrue;
    FcPatternGetBool(pattern, FC_OUTLINE, 0, &outline);
    return outline;
}

// Groups the patterns of a set into families; the first file of each style wins.
std::vector<TFaceFamily> Group(FcFontSet* set)
{
    std::vector<TFaceFamily> families;
    if (!set) return families;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* pattern = set->fonts[i];
        if (!IsOutline(pattern)) continue;
        size_t listed = 0;
        std::vector<std::string> names = FamilyNames(pattern, listed);
        TFaceFile file = FileOf(pattern);
        if (names.empty() || file.Empty()) continue;
        // Patterns merge into one family by their preferred name (the "ja" one when present),
        // compared with SameText. The first pattern seen fixes the family's list of names.
        auto found = std::find_if(families.begin(), families.end(),
                                  [&](const TFaceFamily& f) { return SameText(f.Name, names[listed]); });
        if (found == families.end()) {
            families.push_back(TFaceFamily{names[listed], names, false, {}});
            found = families.end() - 1;
        }
        const int style = StyleOf(pattern);
        // A later file in a style that is already filled is ignored, so the order of the set
        // decides which file wins.
        if (found->Styles[size_t(style)].Empty()) {
            found->Styles[size_t(style)] = file;
            if (style == 0) {
                int spacing = FC_PROPORTIONAL;
                FcPatternGetInteger(pattern, FC_SPACING, 0, &spacing);
                // Pitch is read from the regular style only. Dual, mono and charcell spacing all
                // count as fixed. A family with no regular file keeps FixedPitch false.
                found->FixedPitch = spacing >= FC_DUAL;
            }
        }
    }
    return families;
}

FcObjectSet* FamilyObjects()
{
    // FcFontList copies only these properties into each listed pattern. Group and its helpers read
    // nothing else, so any property they start reading must be added here.
    return FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SPACING, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT,
                            FC_OUTLINE, nullptr);
}

// fontconfig's best outline face for a pattern (null when none); the caller destroys it.
FcPattern* BestOutlineMatch(FcPattern* pattern)
{
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    // Configuration substitution and then default substitution must run before FcFontMatch, or the
    // match ignores the user's rules and the default properties.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    return FcFontMatch(nullptr, pattern, &result);
}

} // namespace

std::vector<TFaceFamily> TFontFaces::EnumerateJapanese()
{
    if (!EnsureFontconfig()) return {};
    FcPattern* pattern = FcPatternCreate();
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcObjectSet* objects = FamilyObjects();
    // Lists the outline faces whose language set covers "ja". The pattern, the language set and
    // the object set are destroyed only after Group has read the result.
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    std::vector<TFaceFamily> families = Group(set);
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcLangSetDestroy(langs);
    FcPatternDestroy(pattern);
    return families;
}

std::vector<TFaceFamily> TFontFaces::QueryFile(const std::string& hostPath)
{
    if (!EnsureFontconfig()) return {};
    FcFontSet* set = FcFontSetCreate();
    // The face id unsigned(-1) asks for every face in the file. A file that is not a font leaves
    // the set empty, and the result is then empty too.
    FcFreeTypeQueryAll(reinterpret_cast<const FcChar8*>(hostPath.c_str()), unsigned(-1), nullptr, nullptr,
                       set);
    std::vector<TFaceFamily> families = Group(set);
    FcFontSetDestroy(set);
    return families;
}

TFaceFamily TFontFaces::BestJapanese(const std::string& genericFamily)
{
    TFaceFamily family;
    if (!EnsureFontconfig()) return family;
    FcPattern* pattern = FcPatternCreate();
    // A generic family such as "sans-serif" together with lang "ja" lets the configuration pick a
    // Japanese face. Only Styles[0] is filled, and Name stays empty when no family name converts.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(genericFamily.c_str()));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPattern* match = BestOutlineMatch(pattern);
    if (match) {
        family.Styles[0] = FileOf(match);
        size_t listed = 0;
        family.Families = FamilyNames(match, listed);
        if (!family.Families.empty()) family.Name = family.Families[listed];
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return family;
}

TFaceFile TFontFaces::BestForChar(char32_t unicode)
{
    TFaceFile file;
    // Code point 0 is refused before any pattern is built.
    if (!EnsureFontconfig() || unicode == 0) return file;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* chars = FcCharSetCreate();
    FcCharSetAddChar(chars, FcChar32(unicode));
    FcPatternAddCharSet(pattern, FC_CHARSET, chars);
    FcPattern* match = BestOutlineMatch(pattern);
    if (match) {
        FcCharSet* has = nullptr;
        // FcFontMatch returns the nearest face even when it lacks the character, so the match's
        // charset is checked. Without the character the file stays empty.
        if (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch &&
            FcCharSetHasChar(has, unicode))
            file = FileOf(match);
        FcPatternDestroy(match);
    }
    FcCharSetDestroy(chars);
    FcPatternDestroy(pattern);
    return file;
}

#endif

} // namespace ruko
