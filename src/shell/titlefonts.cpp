/*
 * Loads the pixel fonts a run can use. StartFonts sets up the font managers, loads the --font
 * files and applies the aliases from game.ini and then from the command line. OfferTitleFonts
 * feeds each .rft font of the title's archive, or of its base folder, to PixelFontMan, and does
 * nothing while PixelFontMan is unset. A font that fails to load is reported on stderr and
 * skipped.
 */
#include "shell/titlefonts.h"

#include "archive/hostpath.h"
#include "archive/vrfiles.h"
#include "base/error.h"
#include "base/text.h"
#include "shell/runobjects.h"
#include "words/fontpixels.h"
#include "words/packfonts.h"

#include <cstdio>

namespace ruko {

namespace {

bool IsFontName(std::string_view name)
{
    // Only the extension decides, compared with SameText, so the rest of the name can be anything.
    return SameText(GameExtension(name), ".rft");
}

void Offer(const std::string& name, std::unique_ptr<TKwBigStream> stream)
{
    // A font that throws ERukoError is reported and dropped, so one bad font does not stop the
    // fonts offered after it.
    try {
        PixelFontMan->LoadFontStream(name, std::move(stream));
    } catch (const ERukoError& error) {
        std::fprintf(stderr, "rukoplay: %s\n", Cp932ToUtf8(error.what()).c_str());
    }
}

// Fonts of two archives may share a member name: each is named after its archive's file too.
std::string ArchiveLabel(const TVrFileCollection& archive)
{
    if (archive.FileName.empty()) return std::string();
    const size_t slash = archive.FileName.find_last_of('/');
    // The label is the archive's last path part plus a backslash, in CP932: "/g/data.pak" gives
    // "data.pak\". An archive with no file name gives "", so its members keep their bare names.
    return Utf8ToCp932(archive.FileName.substr(slash == std::string::npos ? 0 : slash + 1)) + "\\";
}

} // namespace

void StartFonts(TRunObjects& run, const TStartContext& context)
{
    run.PixelFonts.Create();
    run.Glyphs.Create(PixelFontMan);
    if (context.Options.FontDefaultOnly) FontPixelMan->KeepDefaultFontsOnly();
    for (const std::string& path : context.FontFiles) {
        // A .rft path is opened as a stream for the pixel font manager; any other path goes to
        // FontPixelMan as a face file.
        if (IsFontName(path)) {
            std::unique_ptr<TRangeStream> stream = TRangeStream::OpenFile(path);
            if (stream)
                Offer(Utf8ToCp932(path), std::move(stream));
            else
                std::fprintf(stderr, "rukoplay: --font %s: cannot be read\n", path.c_str());
        } else if (!FontPixelMan->AddFontFile(path)) {
            std::fprintf(stderr, "rukoplay: --font %s: no usable face in it\n", path.c_str());
        }
    }
    // The title's hints first: an alias given on the command line replaces one of the same name.
    for (const auto& [asked, face] : context.Options.FontAliasesCp932)
        if (!FontPixelMan->AddAlias(asked, face))
            std::fprintf(stderr, "rukoplay: game.ini [Font] alias %s=%s: no installed face %s\n",
                         Cp932ToUtf8(asked).c_str(), Cp932ToUtf8(face).c_str(), Cp932ToUtf8(face).c_str());
    for (const auto& [asked, face] : context.FontAliases)
        if (!FontPixelMan->AddAlias(Utf8ToCp932(asked), Utf8ToCp932(face)))
            std::fprintf(stderr, "rukoplay: --font-alias %s=%s: no installed face %s\n", asked.c_str(),
                         face.c_str(), face.c_str());
}

void OfferTitleFonts(TVrFileManager& files, TVrFileCollection* archive)
{
    if (!PixelFontMan) return;
    // When an archive is given, only its listing at the empty path is searched and the base folder
    // is never looked at.
    if (archive) {
        std::vector<std::string> names;
        archive->ListFolder("", names);
        for (const std::string& name : names)
            if (IsFontName(name)) Offer(ArchiveLabel(*archive) + name, archive->OpenRange(name));
        return;
    }
    if (files.BaseFolder().empty()) return;
    for (const std::string& entry : ListHostFiles(files.BaseFolder())) {
        std::string name;
        // Host entries are UTF-8 names; an entry with no CP932 form is skipped.
        if (!TryUtf8ToCp932(entry, name) || !IsFontName(name)) continue;
        Offer(name, TRangeStream::OpenFile(JoinHostPath(files.BaseFolder(), entry)));
    }
}

std::vector<std::string> InstalledFontNames(bool fixedOnly)
{
    // Before the font manager exists, this returns an empty list.
    return FontPixelMan ? FontPixelMan->ListFonts(fixedOnly) : std::vector<std::string>();
}

} // namespace ruko
