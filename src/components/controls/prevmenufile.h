#pragma once
// The file of a preview menu (`TContSelList`): its size and its buttons, each with the pictures
// of its states and their previews. Two forms: a record form ("RukoPrevMenu" and three version
// digits, 100..200, fields added at version thresholds) and an XML form (any other file; its
// root's "Version" is 200 or more). Names are kept as stored; the menu resolves them.
#include "io/bigstream.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ruko {

// The file names of a button, in the order of the XML attributes.
enum TMenuFile : uint8_t
{
    mfPath,
    mfInImage,
    mfOutImage,
    mfSettleImage,
    mfDisImage,
    mfDisInImage,
    mfDisOutImage,
    mfInPrev,
    mfOutPrev,
    mfSettlePrev,
    mfDisInPrev,
    mfDisOutPrev,
    mfCursor,
    mfDownImage,
    mfDownInImage,
    mfDownOutImage,
    mfDownInPrev,
    mfDownOutPrev,
    mfDownOnPrev,
    mfDownOffPrev,
    MenuFileCount,
};

// "Path", "InImagePath", ... by TMenuFile.
extern const std::array<const char*, MenuFileCount> MenuFileKeys;
// The record version that first stores the file (100 for the oldest).
int MenuFileSince(TMenuFile file);

struct TContSelButton
{
    int32_t Left = 0, Top = 0;
    int32_t PrevLeft = 0, PrevTop = 0;
    int32_t Group = 0;
    int32_t CapMaskLevel = 128;
    uint8_t CapMask = 0;
    bool DownOnPrevRepeat = false, DownOffPrevRepeat = false;
    std::string Name;
    std::array<std::string, MenuFileCount> Files;

    const std::string& File(TMenuFile f) const { return Files[f]; }
};

struct TContSelList
{
    // The record version (100..200), or the XML root's "Version".
    int64_t Version = 200;
    bool Xml = true;
    int32_t Width = 640, Height = 480;
    std::string BGFile;
    std::vector<TContSelButton> Buttons;
};

constexpr int OldestMenuRecord = 100, NewestMenuRecord = 200, MenuXmlVersion = 200;
// Buttons a menu file may hold.
constexpr size_t MaxMenuButtons = 10000;

// Reads either form. Raises "RukoPreviewMenu:このバージョンのファイル形式には対応していません" for a
// record version outside 100..200, "無効なファイル形式です" for an XML version below 200, the
// damaged-file error for a short record and the XML reader's errors. `newer` tells of an XML file
// of a later version (read all the same).
TContSelList ReadMenuFile(const std::vector<uint8_t>& bytes, bool& newer);
// The record form of `version` (fields the version lacks are left out).
void WriteMenuRecord(TKwBigStream& s, const TContSelList& menu, int version);
// The XML form, root "RukoPrevMenu".
std::string WriteMenuXml(const TContSelList& menu);

} // namespace ruko
