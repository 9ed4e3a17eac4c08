// rukotool menu: preview-menu files from their text form and back. The text form:
//
//   Version 200          the XML form's "Version" (with --record: the record version)
//   Width 640            the menu's size; BGFile "bg.brm" (XML form only)
//   button               a button; its fields by name follow
//   Left 10              numbers; CapMask, DownOnPrevRepeat, DownOffPrevRepeat 0 or 1 (the
//   Path "a.brm"         record form keeps CapMask as a byte, 0..255); names quoted
//
// Absent keys take the XML form's defaults (size 640 × 480, CapMaskLevel 128, else 0 or "").
#include "command.h"

#include "base/error.h"
#include "base/fileio.h"
#include "base/text.h"
#include "base/textform.h"
#include "components/prevmenufile.h"
#include "io/bigstream.h"

#include <cstdio>
#include <sstream>

namespace ruko::tool {

namespace {

// Int is a signed 32-bit number, Flag is 0 or 1, Byte is CapMask, and Text is a quoted string.
enum class TKeyType
{
    Int,
    Flag,
    Byte,
    Text,
};

// A field of the text form: where it lives and the record version that first stores it (0: the
// XML form only).
struct TMenuKey
{
    const char* Name;
    TKeyType Type;
    // Since is the first record version holding the key; 0 means only the XML form has it.
    int Since;
    // Set only for Int keys (IntMember) or Flag keys (FlagMember); ValueText and MenuFromText
    // dereference them without a null check.
    int32_t TContSelButton::*IntMember = nullptr;
    bool TContSelButton::*FlagMember = nullptr;
    // For Text keys, an index into the button's Files. -1 selects the button's Name.
    int File = -1; // a TMenuFile, or -1
};

const std::vector<TMenuKey>& ButtonKeys()
{
    // Built once on first use. The key order here is the order in which each button's fields are
    // written out.
    static const std::vector<TMenuKey> keys = [] {
        std::vector<TMenuKey> k = {
            {"Left", TKeyType::Int, 100, &TContSelButton::Left},
            {"Top", TKeyType::Int, 100, &TContSelButton::Top},
            {"Name", TKeyType::Text, 100},
            {"CapMask", TKeyType::Byte, 100},
            {"CapMaskLevel", TKeyType::Int, 0, &TContSelButton::CapMaskLevel},
            {"PrevLeft", TKeyType::Int, 100, &TContSelButton::PrevLeft},
            {"PrevTop", TKeyType::Int, 100, &TContSelButton::PrevTop},
            {"Group", TKeyType::Int, 104, &TContSelButton::Group},
            {"DownOnPrevRepeat", TKeyType::Flag, 0, nullptr, &TContSelButton::DownOnPrevRepeat},
            {"DownOffPrevRepeat", TKeyType::Flag, 0, nullptr, &TContSelButton::DownOffPrevRepeat},
        };
        // One Text key per menu file is appended. Each takes its name from MenuFileKeys and its
        // first version from MenuFileSince.
        for (int f = 0; f < MenuFileCount; ++f)
            k.push_back(
                {MenuFileKeys[size_t(f)], TKeyType::Text, MenuFileSince(TMenuFile(f)), nullptr, nullptr, f});
        return k;
    }();
    return keys;
}

bool InForm(const TMenuKey& key, bool xml, int64_t version)
{
    // The XML form has every key. The record form has a key only when it has a Since and the
    // version has reached it: Group (104) is absent at record version 100 but present at 104.
    return xml || (key.Since != 0 && version >= key.Since);
}

template <class Button> auto& TextOf(const TMenuKey& key, Button& b)
{
    // Returns a reference, so the same choice between a file slot and Name serves both for reading
    // and for assigning.
    return key.File >= 0 ? b.Files[size_t(key.File)] : b.Name;
}

std::string ValueText(const TMenuKey& key, const TContSelButton& b)
{
    switch (key.Type) {
    case TKeyType::Int:
        return std::to_string(b.*key.IntMember);
    case TKeyType::Flag:
        return b.*key.FlagMember ? "1" : "0";
    case TKeyType::Byte:
        return std::to_string(b.CapMask);
    case TKeyType::Text:
        return QuoteTextForm(TextOf(key, b));
    }
    return {};
}

std::string MenuToText(const TContSelList& menu)
{
    std::string out;
    if (!menu.Xml)
        out += "# the record form: make it again with --record " + std::to_string(menu.Version) + "\n";
    out += "Version " + std::to_string(menu.Version) + "\n";
    out += "Width " + std::to_string(menu.Width) + "\nHeight " + std::to_string(menu.Height) + "\n";
    if (menu.Xml) out += "BGFile " + QuoteTextForm(menu.BGFile) + "\n";
    for (const TContSelButton& b : menu.Buttons) {
        out += "button\n";
        // Only keys that InForm allows are written, so a record form's text never holds a key its
        // version lacks.
        for (const TMenuKey& key : ButtonKeys())
            if (InForm(key, menu.Xml, menu.Version))
                out += std::string(key.Name) + " " + ValueText(key, b) + "\n";
    }
    return out;
}

// The record version of --record, or none for the XML form.
TContSelList MenuFromText(const std::string& text, const std::string& source, std::optional<int> record)
{
    TContSelList menu;
    // Without --record the text becomes the XML form at MenuXmlVersion, unless a Version line
    // raises it.
    menu.Xml = !record;
    menu.Version = record ? *record : MenuXmlVersion;
    TContSelButton* button = nullptr;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Carries the source name and 1-based line number into every error raised for this line.
        const TTextFormLine at(source, ++number);
        const std::vector<std::string> w = SplitTextFormLine(line, at);
        // Blank lines and lines whose first word starts with '#' are skipped.
        if (w.empty() || w[0][0] == '#') continue;
        if (w[0] == "button") {
            if (w.size() != 1) at.Fail("button takes no value");
            if (menu.Buttons.size() == MaxMenuButtons) at.Fail("too many buttons");
            // The pointer is to the newest element only. A later emplace_back may move the vector,
            // but it also replaces this pointer.
            button = &menu.Buttons.emplace_back();
            continue;
        }
        if (w.size() != 2) at.Fail(w[0] + " takes one value");
        // Before the first "button" line only Version, Width, Height and BGFile are allowed.
        if (!button) {
            if (w[0] == "Version") {
                const int64_t v = at.Number(w[1], 0, INT32_MAX);
                // With --record the Version line must repeat that same version. The XML form
                // refuses versions below MenuXmlVersion.
                if (record && v != *record)
                    at.Fail("the version is " + std::to_string(*record) + " (--record)");
                if (!record && v < MenuXmlVersion)
                    at.Fail("the XML form has version 200 or later; give --record for the record form");
                menu.Version = v;
            } else if (w[0] == "Width" || w[0] == "Height") {
                (w[0] == "Width" ? menu.Width : menu.Height) = int32_t(at.Number(w[1], INT32_MIN, INT32_MAX));
            } else if (w[0] == "BGFile") {
                if (record) at.Fail("the record form has no BGFile");
                menu.BGFile = UnquoteTextForm(w[1], at);
            } else {
                at.Fail("unknown key '" + w[0] + "' (before the first button)");
            }
            continue;
        }
        const TMenuKey* key = nullptr;
        // Keys are matched by exact name against the full key table, then checked against the form
        // and version.
        for (const TMenuKey& k : ButtonKeys())
            if (w[0] == k.Name) key = &k;
        if (!key) at.Fail("unknown key '" + w[0] + "'");
        // A key the form lacks fails here. An XML-only key (Since 0) reports the record form; any
        // other reports the version.
        if (!InForm(*key, menu.Xml, menu.Version))
            at.Fail(key->Since == 0 ? "the record form has no " + w[0]
                                    : "version " + std::to_string(menu.Version) + " has no " + w[0]);
        switch (key->Type) {
        case TKeyType::Int:
            button->*key->IntMember = int32_t(at.Number(w[1], INT32_MIN, INT32_MAX));
            break;
        case TKeyType::Flag:
            button->*key->FlagMember = at.Number(w[1], 0, 1) != 0;
            break;
        case TKeyType::Byte:
            // CapMask is 0..1 in the XML form but a full byte, 0..255, in the record form.
            button->CapMask = uint8_t(at.Number(w[1], 0, menu.Xml ? 1 : 255));
            break;
        case TKeyType::Text:
            TextOf(*key, *button) = UnquoteTextForm(w[1], at);
            break;
        }
    }
    return menu;
}

int Make(const std::vector<std::string>& args)
{
    std::vector<std::string> files;
    std::optional<int> record;
    // Arguments start after "make". The two plain words are the input text and the output file,
    // and --record takes a version.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--record")
            record = Int32Option(args, i, OldestMenuRecord, NewestMenuRecord);
        else if (args[i].starts_with("--"))
            throw EUsage{"unknown option " + args[i]};
        else
            files.push_back(args[i]);
    }
    if (files.size() != 2) throw EUsage{"menu make takes IN.txt OUT [--record VERSION]"};
    std::string text;
    if (!ReadHostFile(files[0], text)) RaiseError(Utf8ToCp932(files[0] + ":ファイルがありません"));
    TContSelList menu;
    try {
        menu = MenuFromText(text, files[0], record);
    } catch (const ETextForm& error) {
        // Text-form errors become usage errors, so main prints the message with the usage line and
        // exits 2.
        throw EUsage{error.Message};
    }
    std::string bytes;
    // With --record the record form is written through a memory stream. Otherwise the XML text is
    // written.
    if (record) {
        TKwBigMemoryStream out;
        WriteMenuRecord(out, menu, *record);
        bytes.assign(out.Bytes().begin(), out.Bytes().end());
    } else {
        bytes = WriteMenuXml(menu);
    }
    if (!WriteHostFileAtomic(files[1], bytes)) RaiseError("cannot write " + files[1]);
    return 0;
}

int Text(const std::vector<std::string>& args)
{
    if (args.size() != 2) throw EUsage{"menu text takes IN"};
    std::string bytes;
    if (!ReadHostFile(args[1], bytes)) RaiseError(Utf8ToCp932(args[1] + ":ファイルがありません"));
    bool newer = false;
    TContSelList menu;
    try {
        menu = ReadMenuFile(std::vector<uint8_t>(bytes.begin(), bytes.end()), newer);
    } catch (const ERukoError& error) {
        // Read errors are raised again with the input's name in front.
        RaiseError(Utf8ToCp932(args[1]) + ":" + error.what());
    }
    const std::string text = MenuToText(menu);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

int Menu(const std::vector<std::string>& args)
{
    // The first argument picks the subcommand; each subcommand sees the full argument list, its
    // own name included.
    if (args.empty()) throw EUsage{"make or text expected"};
    if (args[0] == "make") return Make(args);
    if (args[0] == "text") return Text(args);
    throw EUsage{"unknown menu command '" + args[0] + "'"};
}

const TToolCommandRegistrar
    menuCommand({"menu", "menu make IN.txt OUT [--record VERSION] | menu text IN",
                 "preview-menu files (XML, or the record form) from their text form and back", Menu});

} // namespace

} // namespace ruko::tool
