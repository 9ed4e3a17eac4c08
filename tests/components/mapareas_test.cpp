/*
 * Tests map regions and map files. Picture renders a region's Contains answers as text rows, so
 * the shape tests can compare whole pixel grids. The region tests cover rectangles, ellipses and
 * nonzero-rule polygons, and check that RowInside fills a row the same way per-pixel Contains
 * does. They also try extreme coordinates. The file tests write areas with WriteMapFile, read them
 * back with ReadMapFile, and check that FindMapArea returns the first area holding a point and -1
 * when none does. Truncated or oversized counts must fail with the damage error.
 */
#include "base/error.h"
#include "base/text.h"
#include "components/mapareas.h"
#include "io/fields.h"

#include <gtest/gtest.h>

#include <climits>

namespace ruko {
namespace {

// The pixels of a region inside a box, as rows of '.' and '#'.
std::string Picture(const TMapRegion& region, int32_t width, int32_t height)
{
    // Rows run top to bottom (y outer) and columns left to right, so the first character is pixel
    // (0,0) and each of the height rows ends in a newline.
    std::string out;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            out += region.Contains(x, y) ? '#' : '.';
        out += '\n';
    }
    return out;
}

TEST(MapRegion, RectanglesAreInclusiveAndEllipsesInscribedInTheirBox)
{
    // Both corners are included: x 1..3 and y 1..2 give three columns by two rows.
    EXPECT_EQ(Picture(TMapRegion::Rectangle(1, 1, 3, 2), 5, 4), ".....\n"
                                                                ".###.\n"
                                                                ".###.\n"
                                                                ".....\n");
    // Written the other way round, the same box.
    EXPECT_EQ(Picture(TMapRegion::Rectangle(3, 2, 1, 1), 5, 4),
              Picture(TMapRegion::Rectangle(1, 1, 3, 2), 5, 4));
    // The ellipse fills its inclusive box 0..9 by 0..5 and leaves each corner pixel out.
    EXPECT_EQ(Picture(TMapRegion::Ellipse(0, 0, 9, 5), 10, 6), "..######..\n"
                                                               ".########.\n"
                                                               "##########\n"
                                                               "##########\n"
                                                               ".########.\n"
                                                               "..######..\n");
    // The box ends one past the inclusive corner, 9 and 5 giving 10 and 6. The star's box below is
    // instead its vertex extents.
    EXPECT_EQ(TMapRegion::Ellipse(0, 0, 9, 5).BoundingBox(), TRect(0, 0, 10, 6));
}

// Pixel (x,y) is tested at its centre (x+0.5, y+0.5). Inside the triangle that means x+y < 3: row
// 0 keeps x 0..2, row 1 keeps x 0..1, row 2 keeps x 0, and row 3 keeps nothing.
TEST(MapRegion, PolygonsFillByTheNonzeroRule)
{
    // A triangle: a pixel is inside when its centre is.
    EXPECT_EQ(Picture(TMapRegion::Polygon({{0, 0}, {4, 0}, {0, 4}}), 5, 5), "###..\n"
                                                                            "##...\n"
                                                                            "#....\n"
                                                                            ".....\n"
                                                                            ".....\n");
    // A square traced twice in the same direction overlaps itself: still inside (winding 2).
    const TMapRegion twice =
        TMapRegion::Polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}, {2, 0}, {2, 2}, {0, 2}});
    EXPECT_TRUE(twice.Contains(1, 1));
    // A pentagram's centre winds twice: filled, where the even-odd rule would leave a hole.
    const TMapRegion star = TMapRegion::Polygon({{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}});
    EXPECT_TRUE(star.Contains(10, 10));
    // (1,1) lies outside every arm of the star, so no winding covers it.
    EXPECT_FALSE(star.Contains(1, 1));
    EXPECT_EQ(star.BoundingBox(), TRect(0, 0, 20, 19));
    // Two points enclose no area, so even a point on the segment between them is outside.
    EXPECT_FALSE(TMapRegion::Polygon({{0, 0}, {5, 5}}).Contains(2, 2));
}

// Covers a self-overlapping square, a self-crossing quadrilateral, a degenerate segment, a polygon
// with extreme vertices and a rectangle given in reverse corner order. The y range -6..25 reaches
// past the edges of most of these shapes.
TEST(MapRegion, ARowAtOnceAgreesWithEachPixel)
{
    const std::vector<TMapRegion> regions = {
        TMapRegion::Polygon({{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}}),
        TMapRegion::Polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}, {2, 0}, {2, 2}, {0, 2}}),
        TMapRegion::Polygon({{3, -4}, {25, 9}, {-6, 22}, {7, 5}}),
        TMapRegion::Polygon({{0, 0}, {5, 5}}),
        TMapRegion::Polygon(
            {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}, {-9, 12}}),
        TMapRegion::Ellipse(0, 0, 9, 5),
        TMapRegion::Rectangle(3, 2, 1, 1),
    };
    for (size_t r = 0; r < regions.size(); ++r)
        for (int64_t y = -6; y < 26; ++y) {
            uint8_t row[40];
            // Fills 40 bytes for x = -8..31; row[i] stands for x = i - 8, and any nonzero byte
            // means inside.
            regions[r].RowInside(y, -8, 40, row);
            for (int64_t x = -8; x < 32; ++x)
                EXPECT_EQ(row[x + 8] != 0, regions[r].Contains(x, y))
                    << "region " << r << " at " << x << "," << y;
        }
}

TEST(MapRegion, ExtremeCoordinatesNeitherOverflowNorWrap)
{
    // The half-axes are about 2^31, so squared terms here need more than 32 bits.
    const TMapRegion huge = TMapRegion::Ellipse(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    EXPECT_TRUE(huge.Contains(0, 0));
    // Contains takes 64-bit coordinates. This x is far outside, and its square would not fit in 64
    // bits.
    EXPECT_FALSE(huge.Contains(INT64_MAX / 4, 0));
    const TMapRegion wide = TMapRegion::Polygon(
        {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}});
    EXPECT_TRUE(wide.Contains(0, 0));
    EXPECT_TRUE(wide.Contains(-1000000, 123456789));
    // The box's Right is one past INT32_MAX, which must come out positive rather than wrap.
    EXPECT_TRUE(TMapRegion::Rectangle(INT32_MAX, 0, INT32_MAX, 0).BoundingBox().Right > 0);
}

TEST(MapFile, WritesAndReadsEveryShapeAndTheFirstAreaWins)
{
    // The third name is a raw byte string, checked to survive the round trip unchanged.
    std::vector<TMapArea> areas = {
        {"door", TMapRegion::Rectangle(0, 0, 9, 9)},
        {"moon", TMapRegion::Ellipse(5, 5, 14, 14)},
        {"\x83\x5C", TMapRegion::Polygon({{20, 0}, {30, 0}, {25, 8}})},
    };
    TKwBigMemoryStream s;
    WriteMapFile(s, areas);
    // The stream must be rewound before ReadMapFile, or reading would start at the end of what was
    // written.
    s.SetPosition(0);
    const std::vector<TMapArea> read = ReadMapFile(s);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[1].Name, "moon");
    EXPECT_EQ(read[1].Region.Shape, TMapShape::Ellipse);
    EXPECT_EQ(read[2].Name, "\x83\x5C");
    EXPECT_EQ(read[2].Region.Points, areas[2].Region.Points);
    // (7,7) lies in the door square and also inside the moon ellipse centred near (9.5,9.5). The
    // earlier entry, index 0, is returned.
    EXPECT_EQ(FindMapArea(read, 7, 7), 0); // in both the door and the moon
    EXPECT_EQ(FindMapArea(read, 12, 12), 1);
    EXPECT_EQ(FindMapArea(read, 25, 2), 2);
    EXPECT_EQ(FindMapArea(read, 40, 40), -1);
}

TEST(MapFile, AnyOtherShapeByteIsAPolygon)
{
    TKwBigMemoryStream s;
    // Hand-written record, in the order the test writes it: area count, name, shape byte, point
    // count, then each point as x and y.
    WriteInt(s, 1);
    WriteStr(s, "p");
    WriteByte(s, 7);
    WriteInt(s, 3);
    for (int32_t v : {0, 0, 4, 0, 0, 4})
        WriteInt(s, v);
    s.SetPosition(0);
    const std::vector<TMapArea> read = ReadMapFile(s);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].Region.Shape, TMapShape::Polygon);
    EXPECT_TRUE(read[0].Region.Contains(1, 1));
}

TEST(MapFile, CountsAndLengthsBeyondTheBytesLeftAreDamage)
{
    // Runs a writer against a fresh memory stream and returns the bytes it produced.
    auto bytesOf = [](auto&& write) {
        TKwBigMemoryStream s;
        write(s);
        return s.TakeBytes();
    };
    // In turn: a negative area count, a large count with no data after it, an oversized name
    // length, a rectangle with one of its ints, an oversized point count and a negative point
    // count. Each must raise the error instead of being read.
    const std::vector<std::vector<uint8_t>> damaged = {
        bytesOf([](TKwBigStream& s) { WriteInt(s, -1); }),
        bytesOf([](TKwBigStream& s) { WriteInt(s, 1000000); }),
        bytesOf([](TKwBigStream& s) {
            WriteInt(s, 1);
            WriteInt(s, 1 << 30); // a name longer than the file
            WriteInt(s, 0);
            WriteInt(s, 0);
        }),
        bytesOf([](TKwBigStream& s) {
            WriteInt(s, 1);
            WriteStr(s, "r");
            WriteByte(s, 0);
            WriteInt(s, 1); // a rectangle cut short
        }),
        bytesOf([](TKwBigStream& s) {
            WriteInt(s, 1);
            WriteStr(s, "p");
            WriteByte(s, 2);
            WriteInt(s, 0x10000000); // more points than bytes
            WriteInt(s, 0);
            WriteInt(s, 0);
        }),
        bytesOf([](TKwBigStream& s) {
            WriteInt(s, 1);
            WriteStr(s, "p");
            WriteByte(s, 2);
            WriteInt(s, -3);
        }),
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        TKwBigMemoryStream s(damaged[i]);
        try {
            ReadMapFile(s);
            // Reached only when ReadMapFile returns instead of throwing.
            ADD_FAILURE() << "case " << i << " was read";
        } catch (const ERukoError& error) {
            // The message is compared after conversion to CP932, the encoding the error text is
            // given in.
            EXPECT_EQ(error.what(), Utf8ToCp932("ファイルが破壊されています")) << i;
        }
    }
}

} // namespace
} // namespace ruko
