/*
 * Checks the page loader and the command table it depends on. Pages come either from TPageBytes,
 * which writes the version, mask header, mask records, command count and commands field by field,
 * or from CompiledPage, which compiles scenario text; both are read with TPage::LoadFromBytes. The
 * tests inspect the loaded commands, masks and properties, and cut or inflate the bytes to require
 * ERukoError and an empty page. They also bound allocations by input size with TAllocationWatch
 * and require SaveToBytes to give back the compiled bytes.
 */
#include "engine/page.h"

#include <gtest/gtest.h>

#include "allocation_watch.h"
#include "base/error.h"
#include "base/text.h"
#include "engine/comfactory.h"
#include "engine/propnames.h"
#include "engine/scenario.h"
#include "engine/scenariotext.h"
#include "io/fields.h"

using namespace ruko;

namespace {

// Property id used both as a bit index into a mask record and as the id of a stored expression.
constexpr int PropLeft = 3;

// Page file bytes written field by field, the way the authoring tool lays them out.
struct TPageBytes
{
    TKwBigMemoryStream s;

    // The version comes first; the tests show that 117 is read, 118 gives a page without commands
    // and 102 is refused.
    explicit TPageBytes(uint32_t version = 117) { WriteU32(s, version); }
    // The loader then expects count times size bytes of mask records before the command count, so
    // nine records of 44 bytes need 396 appended bytes.
    TPageBytes& Header(uint32_t recordCount, uint32_t recordSize)
    {
        WriteByte(s, 1);
        WriteU32(s, recordCount);
        WriteU32(s, recordSize);
        return *this;
    }
    TPageBytes& Bytes(const std::vector<uint8_t>& bytes)
    {
        WriteExact(s, bytes.data(), static_cast<int64_t>(bytes.size()));
        return *this;
    }
    TPageBytes& U32(uint32_t v)
    {
        WriteU32(s, v);
        return *this;
    }
    // A command: code byte and the common record (no fields follow).
    TPageBytes& Command(uint8_t code)
    {
        // Where the code's mask has bits set, the caller must append one Expr per bit, since the
        // loader reads those expressions next.
        WriteByte(s, code);
        WriteU32(s, 0);
        WriteByte(s, 0);
        WriteByte(s, 1);
        WriteU32(s, 7);
        return *this;
    }
    TPageBytes& Expr() { return Bytes(EmptyProgram()); }
    std::vector<uint8_t> Take() { return s.TakeBytes(); }
};

// Returns an empty vector when nothing compiled, so a failed compile ends in failed expectations
// rather than an out-of-range read; the first compile error is shown with the failure.
std::vector<uint8_t> CompiledPage(const std::string& text)
{
    std::vector<TCompiledPage> pages;
    std::vector<TScenarioError> errors;
    EXPECT_TRUE(CompileScenarios({{"p.rss", "p.rsb", text}}, pages, errors))
        << (errors.empty() ? "" : errors[0].Format());
    return pages.empty() ? std::vector<uint8_t>() : pages[0].Bytes;
}

TEST(CommandTable, RowIDescribesCodeIAndTheFieldEnumsFollowTheRows)
{
    // Row i must describe code i and its keyword must map back to i, so the table is indexed by
    // code and searched by keyword.
    for (int code = 0; code < CommandCodeCount; ++code) {
        const TCommandDef& def = CommandDef(code);
        EXPECT_EQ(def.Code, code);
        EXPECT_EQ(CommandCodeOf(def.Keyword), code) << def.Keyword;
        EXPECT_EQ(std::string(def.ClassName).rfind("TCom", 0), 0u) << def.ClassName;
    }
    EXPECT_EQ(std::string(CommandDef(ccCabinetLoad).ClassName), "TComCabinetLoad");
    const TCommandDef& flip = CommandDef(ccFlip);
    // DiffOnly is the last field enum value, so a field added to the row but not to the enum
    // changes this size.
    ASSERT_EQ(flip.Fields.size(), size_t{TComFields<ccFlip>::DiffOnly} + 1);
    EXPECT_STREQ(flip.Fields[TComFields<ccFlip>::Rule].Name, "rule");
    EXPECT_EQ(flip.Fields[TComFields<ccFlip>::Rule].SinceVersion, 101);
    EXPECT_STREQ(CommandDef(ccCall).Fields[TComFields<ccCall>::Condition].Name, "if");
    EXPECT_EQ(CommandDef(ccCall).Fields[TComFields<ccCall>::Args].Role, TFieldRole::CallArgs);
}

TEST(CommandTable, EveryStoredCodeHasABody)
{
    std::vector<int> missing;
    for (int code = 0; code < CommandCodeCount; ++code)
        if (!CommandHasBody(code)) missing.push_back(code);
    EXPECT_EQ(missing, std::vector<int>{});
}

TEST(PageFile, AMaskRecordLongerThanOneMaskCoversTheNextCodesUntilTheirOwnRecords)
{
    // Nine records of 44 bytes: record 8 (box) also lays the mask of code 9 (image), where only
    // PR_LEFT is set, so the image command stores exactly one expression.
    std::vector<uint8_t> record(44, 0);
    // Each code's mask is MaskRecordSize bytes, so this byte starts code 9's mask; PropLeft 3
    // gives byte offset 3 / 8 = 0 and bit 3, value 8.
    record[MaskRecordSize + PropLeft / 8] = 1u << (PropLeft % 8);
    TPageBytes bytes;
    bytes.Header(9, 44);
    for (int i = 0; i < 8; ++i)
        bytes.Bytes(std::vector<uint8_t>(44, 0));
    // Code 9 stores one expression for its single bit; code 8 stores none, since its own first
    // MaskRecordSize bytes are zero.
    bytes.Bytes(record).U32(2).Command(9).Expr().Command(8);
    TPage page;
    page.LoadFromBytes("p.rsb", bytes.Take());
    ASSERT_EQ(page.Commands.Count(), 2);
    EXPECT_TRUE(page.MaskHas(ccImgNew, PropLeft));
    EXPECT_FALSE(page.MaskHas(ccBoxNew, PropLeft));
    ASSERT_EQ(page.Commands[0].Props.size(), 1u);
    EXPECT_EQ(page.Commands[0].Props[0].Id, PropLeft);
    EXPECT_NE(page.Commands[0].Prop(PropLeft), nullptr);
}

TEST(PageFile, CodesAreTheLowSevenBitsAndAPageWithoutMasksStoresNoProperties)
{
    TPageBytes bytes;
    // Each code byte carries the high bit, which the loader must drop; no mask records means no
    // properties.
    bytes.Header(0, MaskRecordSize).U32(2).Command(0x80 | ccBoxNew).Command(0x80 | ccElse);
    TPage page;
    page.LoadFromBytes("p.rsb", bytes.Take());
    ASSERT_EQ(page.Commands.Count(), 2);
    EXPECT_EQ(page.Commands[0].GetCode(), ccBoxNew);
    EXPECT_EQ(page.Commands[1].GetCode(), ccElse);
    EXPECT_TRUE(page.Commands[0].Props.empty());
}

TEST(PageFile, VersionsOutsideTheReadRange)
{
    TPage newer;
    // A newer version is no error: the load returns with no commands.
    newer.LoadFromBytes("p.rsb", TPageBytes(118).Header(0, 22).U32(1).Command(ccElse).Take());
    EXPECT_EQ(newer.Commands.Count(), 0);

    TPage older;
    try {
        older.LoadFromBytes("old.rsb", TPageBytes(102).Header(0, 22).U32(0).Take());
        FAIL() << "a version 102 page was read";
    } catch (const ERukoError& e) {
        EXPECT_EQ(Cp932ToUtf8(e.what()), "old.rsb\r\nリビルドしてください");
    }
    TPageBytes unknown;
    unknown.Header(0, 22).U32(1);
    WriteByte(unknown.s, 61);
    EXPECT_THROW(TPage().LoadFromBytes("p.rsb", unknown.Take()), ERukoError);
}

TEST(PageFile, EveryTruncationAndHugeCountIsADamagedFileAndLeavesThePageEmpty)
{
    const std::vector<uint8_t> good =
        CompiledPage("var string s = \"text\"\ncall q.rsb(1, \"a\") -> s if s == \"\"\n"
                     "image PR_NAME: \"i\", PR_LEFT: 3\nflip 1, 2, 3, 4, [5, 6]\n");
    // Every proper prefix, from no bytes to one byte short, must throw and leave no command
    // behind.
    for (size_t size = 0; size < good.size(); ++size) {
        TPage page;
        EXPECT_THROW(page.LoadFromBytes("p.rsb", std::vector<uint8_t>(good.begin(), good.begin() + size)),
                     ERukoError)
            << size;
        EXPECT_EQ(page.Commands.Count(), 0);
    }
    // Record count, record size and command count each set to 0xFFFFFFFF, with none of the claimed
    // bytes behind them, must throw.
    for (std::vector<uint8_t> bytes :
         {TPageBytes().Header(0xFFFFFFFF, 22).Take(), TPageBytes().Header(1, 0xFFFFFFFF).Take(),
          TPageBytes().Header(0, 22).U32(0xFFFFFFFF).Take()}) {
        TPage page;
        EXPECT_THROW(page.LoadFromBytes("p.rsb", bytes), ERukoError);
    }
}

// Each character adds six bits, and whenever eight or more are pending the top eight leave as a
// byte: two characters give 12 bits, one byte out and 4 bits kept. Decoding stops at the first
// '='.
std::vector<uint8_t> FromBase64(const std::string& text)
{
    auto value = [](char c) -> int {
        const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        return static_cast<int>(digits.find(c));
    };
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        bits = bits << 6 | static_cast<uint32_t>(value(c));
        if ((count += 6) >= 8) bytes.push_back(static_cast<uint8_t>(bits >> (count -= 8)));
    }
    return bytes;
}

TEST(PageFile, AMaskRecordSizeWithoutRecordsAllocatesNothing)
{
    // Found by fuzzing: no records, a record size of 2 and 4 GiB, and the page then ends.
    for (const char* input : {"dAAAAAQAAAAAAAAAgAA=", "dAAAAAAAAAAAAP///////////wAA"}) {
        const std::vector<uint8_t> bytes = FromBase64(input);
        TPage page;
        // No single allocation may reach 4096 bytes, so a record size alone must not size a
        // buffer.
        test::TAllocationWatch watch;
        EXPECT_THROW(page.LoadFromBytes("p.rsb", bytes), ERukoError) << input;
        EXPECT_LT(watch.Largest(), size_t{4096}) << input;
    }
}

TEST(PageFile, ManyEmptyMaskRecordsAreSkippedAtOnce)
{
    // Found by fuzzing: four billion records of no bytes took minutes to step over.
    TPage page;
    // Zero-byte records carry nothing, and the page must report CommandCodeCount records instead
    // of the count written.
    page.LoadFromBytes("p.rsb", TPageBytes().Header(0xFFFFFFFF, 0).U32(1).Command(ccElse).Take());
    EXPECT_EQ(page.Commands.Count(), 1);
    EXPECT_EQ(page.MaskRecordCount, CommandCodeCount);
}

TEST(PageFile, WhatAPageCostsGrowsWithItsBytes)
{
    // The shapes that cost the most per stored byte: commands without fields, component commands
    // with every property in the mask, and long expression lists, each page cut short too.
    std::vector<uint8_t> allProperties(MaskRecordSize, 0xFF);
    TPageBytes boxes;
    // ccBoxNew + 1 records put the box's record last, and with every bit set each of the 200 boxes
    // stores PropertyCount expressions.
    boxes.Header(ccBoxNew + 1, MaskRecordSize);
    for (int code = 0; code < ccBoxNew; ++code)
        boxes.Bytes(std::vector<uint8_t>(MaskRecordSize, 0));
    boxes.Bytes(allProperties).U32(200);
    for (int i = 0; i < 200; ++i) {
        boxes.Command(ccBoxNew);
        for (int id = 0; id < PropertyCount; ++id)
            boxes.Expr();
    }
    TPageBytes elses;
    elses.Header(0, MaskRecordSize).U32(20000);
    for (int i = 0; i < 20000; ++i)
        elses.Command(ccElse);
    TPageBytes lists;
    lists.Header(0, MaskRecordSize).U32(1).Command(ccCall);
    WriteU32(lists.s, 0); // page
    WriteU32(lists.s, 0); // index
    WriteU32(lists.s, 0); // result
    // After the three U32 fields come one expression, then a list count of 50000 and that many
    // expressions.
    lists.Expr().U32(50000);
    for (int i = 0; i < 50000; ++i)
        lists.Expr();
    for (std::vector<uint8_t> bytes : {boxes.Take(), elses.Take(), lists.Take()}) {
        // Whole inputs must load and halved ones may throw; either way the total allocated stays
        // under 16 bytes per input byte.
        for (size_t size : {bytes.size(), bytes.size() / 2}) {
            const std::vector<uint8_t> input(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(size));
            TPage page;
            test::TAllocationWatch watch;
            try {
                page.LoadFromBytes("p.rsb", input);
            } catch (const ERukoError&) {
                EXPECT_LT(size, bytes.size());
            }
            EXPECT_LT(watch.Total(), 16 * size) << bytes.size() << " bytes cut to " << size;
        }
    }
}

TEST(PageFile, WrittenPagesReadBackToTheSameBytes)
{
    const std::vector<uint8_t> bytes = CompiledPage("#version 106\nwait 10\ntext \"m\", 0, 0, 0 << \"hi\"\n"
                                                    "save 1, q.rsb:#4, \"c\"\nmotion 1, 2, 3, 4, 5, 6\n");
    TPage page;
    page.LoadFromBytes("p.rsb", bytes);
    // The #version directive sets the stored version, which the loader reports back.
    EXPECT_EQ(page.Version, 106);
    EXPECT_FALSE(page.Commands[0].Has(2)); // the no-events flag came with version 107
    // Saving in the stored version's layout must give back the compiled bytes exactly.
    EXPECT_EQ(page.SaveToBytes(), bytes);
}

} // namespace
