/*
 * Reads and writes a preview-menu file in its two forms. ReadMenuFile compares the first twelve
 * bytes with the magic: on a match the bytes go through a memory stream to ReadRecord, and
 * anything else goes to ReadXml. The record form is read and written through one template,
 * VisitButtonRecord, paired with a reader or a writer adaptor, so both directions share the same
 * field order and version thresholds. The XML form stores all twenty file names as attributes
 * named from MenuFileKeys, whatever the version.
 */
#include "components/prevmenufile.h"

#include "base/error.h"
#include "base/numbers.h"
#include "base/text.h"
#include "graphics/bromxml.h"
#include "io/fields.h"

#include <cstring>

namespace ruko {

// These entries are indexed by TMenuFile, so their order must follow the enum. Both XML loops rely
// on this to pair each attribute with its file.
const std::array<const char*, MenuFileCount> MenuFileKeys = {
    "Path",           "InImagePath",     "OutImagePath",    "SettleImagePath",
    "DisImagePath",   "DisInImagePath",  "DisOutImagePath", "InPrevPath",
    "OutPrevPath",    "SettlePrevPath",  "DisInPrevPath",   "DisOutPrevPath",
    "CursorPath",     "DownImagePath",   "DownInImagePath", "DownOutImagePath",
    "DownInPrevPath", "DownOutPrevPath", "DownOnPrevPath",  "DownOffPrevPath",
};

// Only the first loop of VisitButtonRecord uses this. For example, mfDisInPrev is skipped at
// record version 101 and read at version 102.
int MenuFileSince(TMenuFile file)
{
    switch (file) {
    case mfDisImage:
        return 101;
    case mfDisInPrev:
    case mfDisOutPrev:
        return 102;
    case mfDisInImage:
    case mfDisOutImage:
        return 103;
    case mfDownImage:
    case mfDownInImage:
    case mfDownOutImage:
    case mfDownInPrev:
    case mfDownOutPrev:
        return 104;
    case mfDownOnPrev:
        return 105;
    case mfDownOffPrev:
        return 106;
    default:
        return 100;
    }
}

namespace {

constexpr char Magic[] = "RukoPrevMenu";
// This is the length of "RukoPrevMenu" without its terminator. Only these bytes are compared, and
// the three version digits follow them.
constexpr size_t MagicSize = 12;
// The oldest button record: four numbers, nine strings (4 bytes each at least) and the
// capture-mask byte.
constexpr int64_t SmallestButtonRecord = 13 * 4 + 1;

// A button record of `version` field by field, in stored order; `io` reads or writes each.
template <class Button, class Io> void VisitButtonRecord(Button& b, int version, Io&& io)
{
    // The reader and the writer both use this order, so changing it changes both forms at once.
    io.Int(b.Left);
    io.Int(b.Top);
    io.Str(b.Files[mfPath]);
    io.Byte(b.CapMask);
    io.Str(b.Name);
    // At version 100 this loop handles six strings. Together with Path, Name and Cursor, and the
    // four numbers, that makes the smallest record counted above.
    for (TMenuFile f : {mfInImage, mfOutImage, mfSettleImage, mfDisImage, mfDisInImage, mfDisOutImage,
                        mfInPrev, mfOutPrev, mfSettlePrev, mfDisInPrev, mfDisOutPrev})
        if (version >= MenuFileSince(f)) io.Str(b.Files[f]);
    io.Int(b.PrevLeft);
    io.Int(b.PrevTop);
    io.Str(b.Files[mfCursor]);
    // Version 104 and later. Group is stored only from here, so older files leave it at 0.
    if (version > 103) {
        for (TMenuFile f : {mfDownImage, mfDownInImage, mfDownOutImage, mfDownInPrev, mfDownOutPrev})
            io.Str(b.Files[f]);
        io.Int(b.Group);
    }
    if (version > 104) io.Str(b.Files[mfDownOnPrev]);
    if (version > 105) io.Str(b.Files[mfDownOffPrev]);
}

// The reader takes fields by reference and the writer by value, so the same template serves a
// mutable button and a const one.
struct TRecordReader
{
    TKwBigStream& s;
    void Int(int32_t& v) { v = ReadInt(s); }
    void Byte(uint8_t& v) { v = ReadByte(s); }
    void Str(std::string& v) { v = ReadStr(s); }
};

struct TRecordWriter
{
    TKwBigStream& s;
    void Int(int32_t v) { WriteInt(s, v); }
    void Byte(uint8_t v) { WriteByte(s, v); }
    void Str(const std::string& v) { WriteStr(s, v); }
};

[[noreturn]] void RaiseUnsupportedRecord()
{
    RaiseError(Utf8ToCp932("RukoPreviewMenu:このバージョンのファイル形式には対応していません"));
}

TContSelList ReadRecord(TKwBigStream& s)
{
    // This holds the magic followed by exactly three version digits.
    char header[MagicSize + 3];
    ReadExact(s, header, sizeof header);
    int version = 0;
    // For example, "105" gives 1, then 10, then 105. Any non-digit byte raises the
    // unsupported-version error.
    for (size_t i = MagicSize; i < sizeof header; ++i) {
        if (header[i] < '0' || header[i] > '9') RaiseUnsupportedRecord();
        version = version * 10 + (header[i] - '0');
    }
    if (version < OldestMenuRecord || version > NewestMenuRecord) RaiseUnsupportedRecord();
    TContSelList menu;
    // A record has no BGFile, CapMaskLevel or repeat flags, so these keep their defaults (empty,
    // 128, false).
    menu.Xml = false;
    menu.Version = version;
    menu.Width = ReadInt(s);
    menu.Height = ReadInt(s);
    const int32_t count = ReadInt(s);
    // The count is checked before the resize, once against the smallest record per button and once
    // against MaxMenuButtons, so a damaged count cannot drive a huge allocation.
    CheckCount(s, count, SmallestButtonRecord);
    if (size_t(count) > MaxMenuButtons) RaiseDamaged();
    menu.Buttons.resize(size_t(count));
    for (TContSelButton& b : menu.Buttons)
        VisitButtonRecord(b, version, TRecordReader{s});
    return menu;
}

// "1", "-1" and "true" in any case are true.
bool XmlFlag(const TKwXmlElement& e, const char* name)
{
    // Any other value reads false.
    const std::string v = e.Attribute(name);
    return v == "1" || v == "-1" || SameText(v, "true");
}

int32_t XmlInt(const TKwXmlElement& e, const char* name, int32_t fallback)
{
    // The attribute is clamped into the int32 range instead of being truncated.
    return ClampToInt32(e.IntAttribute(name, fallback));
}

TContSelList ReadXml(const std::vector<uint8_t>& bytes, bool& newer)
{
    TKwXml xml;
    xml.Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const TKwXmlElement& root = *xml.Root;
    TContSelList menu;
    // A missing Version reads 0 and so fails the check below. A newer version is only flagged and
    // is read all the same.
    menu.Version = root.IntAttribute("Version", 0);
    if (menu.Version < MenuXmlVersion) RaiseError(Utf8ToCp932("無効なファイル形式です"));
    newer = menu.Version > MenuXmlVersion;
    menu.BGFile = root.Attribute("BGFile");
    menu.Width = XmlInt(root, "Width", 640);
    menu.Height = XmlInt(root, "Height", 480);
    const TKwXmlElement* list = root.FindChild("Button");
    // This takes the i-th "Item" under the first "Button" element and stops at the first gap. With
    // no Button element, the menu has no buttons.
    for (size_t i = 0; list; ++i) {
        const TKwXmlElement* item = list->FindChild("Item", i);
        if (!item) break;
        // The limit is checked before each append, so at most MaxMenuButtons buttons are kept.
        if (menu.Buttons.size() == MaxMenuButtons) RaiseDamaged();
        TContSelButton& b = menu.Buttons.emplace_back();
        b.Left = XmlInt(*item, "Left", 0);
        b.Top = XmlInt(*item, "Top", 0);
        b.PrevLeft = XmlInt(*item, "PrevLeft", 0);
        b.PrevTop = XmlInt(*item, "PrevTop", 0);
        b.Group = XmlInt(*item, "Group", 0);
        b.CapMaskLevel = XmlInt(*item, "CapMaskLevel", 128);
        b.CapMask = XmlFlag(*item, "CapMask");
        b.DownOnPrevRepeat = XmlFlag(*item, "DownOnPrevRepeat");
        b.DownOffPrevRepeat = XmlFlag(*item, "DownOffPrevRepeat");
        b.Name = item->Attribute("Name");
        for (size_t f = 0; f < MenuFileCount; ++f)
            b.Files[f] = item->Attribute(MenuFileKeys[f]);
    }
    return menu;
}

} // namespace

TContSelList ReadMenuFile(const std::vector<uint8_t>& bytes, bool& newer)
{
    // This is cleared first, so the record path always reports false.
    newer = false;
    // A file shorter than the magic always goes to the XML reader.
    if (bytes.size() >= MagicSize && std::memcmp(bytes.data(), Magic, MagicSize) == 0) {
        TKwBigMemoryStream s(bytes);
        return ReadRecord(s);
    }
    return ReadXml(bytes, newer);
}

void WriteMenuRecord(TKwBigStream& s, const TContSelList& menu, int version)
{
    WriteExact(s, Magic, MagicSize);
    const std::string digits = std::to_string(version);
    // This writes three characters, for example "105", which ReadRecord reads back as the version.
    WriteExact(s, digits.data(), 3);
    WriteInt(s, menu.Width);
    WriteInt(s, menu.Height);
    WriteInt(s, int32_t(menu.Buttons.size()));
    // The same version gates each field, so fields the version lacks are not written.
    for (const TContSelButton& b : menu.Buttons)
        VisitButtonRecord(b, version, TRecordWriter{s});
}

std::string WriteMenuXml(const TContSelList& menu)
{
    TKwXml xml;
    xml.Root = std::make_unique<TKwXmlElement>("RukoPrevMenu");
    TKwXmlElement& root = *xml.Root;
    root.SetAttribute("Version", menu.Version);
    root.SetAttribute("BGFile", menu.BGFile);
    root.SetAttribute("Width", menu.Width);
    root.SetAttribute("Height", menu.Height);
    TKwXmlElement& list = root.AddChild("Button");
    for (const TContSelButton& b : menu.Buttons) {
        TKwXmlElement& item = list.AddChild("Item");
        item.SetAttribute("Left", b.Left);
        item.SetAttribute("Top", b.Top);
        item.SetAttribute("PrevLeft", b.PrevLeft);
        item.SetAttribute("PrevTop", b.PrevTop);
        item.SetAttribute("Group", b.Group);
        item.SetAttribute("CapMaskLevel", b.CapMaskLevel);
        // Flags are written as 1 or 0, which XmlFlag reads back as true or false.
        item.SetAttribute("CapMask", b.CapMask ? 1 : 0);
        item.SetAttribute("DownOnPrevRepeat", b.DownOnPrevRepeat ? 1 : 0);
        item.SetAttribute("DownOffPrevRepeat", b.DownOffPrevRepeat ? 1 : 0);
        item.SetAttribute("Name", b.Name);
        for (size_t f = 0; f < MenuFileCount; ++f)
            item.SetAttribute(MenuFileKeys[f], b.Files[f]);
    }
    return xml.Serialize();
}

} // namespace ruko
