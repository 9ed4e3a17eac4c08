/*
 * Spec structs describe a picture file's header, frames and layers with defaults; BuildBinary
 * turns them into the byte layout of a chosen version, and helpers build common pictures, load
 * bytes through TBromFrameList and capture the text of a thrown error. The version decides which
 * fields are written: before 103 a short header of frame count, a zero byte and, from 102, the
 * background colour; from 103 a sized fixed header. Layers gain an alpha block after 99 and an
 * alpha-on byte after 100, and frames gain rectangle lists from 104. CellsPicture builds on Rows24
 * and BuildBinary, always at version 105.
 */
#pragma once
// Builders of binary layered-picture files for the tests: every version's layout, written field
// by field so the reader is checked against the stored format, not against our own writer.
#include "base/error.h"
#include "base/text.h"
#include "graphics/brom.h"
#include "io/bigstream.h"
#include "io/fields.h"
#include "io/kwrandom.h"

#include <zlib.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ruko::test {

// One stored layer: visibility, transparent colour (-1 by default), opacity and name, followed by
// its raw pixel bytes behind a length. AlphaData is written only for versions above 99, and as an
// empty block when it is absent.
struct TLayerSpec
{
    bool Visible = true;
    int32_t TransColor = -1;
    int32_t Alpha = 255;
    bool AlphaOn = false;
    std::string Name = "L";
    std::vector<uint8_t> Data;
    std::optional<std::vector<uint8_t>> AlphaData;
};

struct TFrameSpec
{
    int32_t TransColor = -1;
    int32_t Delay = 50;
    // By default a frame is 4 by 2 pixels at 24 bits.
    int Width = 4, Height = 2, Bits = 24;
    std::vector<uint32_t> Palette; // BGR0 bytes as little-endian words, 2^bits of them
    std::vector<TLayerSpec> Layers;
    // Two rectangle lists written one after the other from version 104, each as a count followed
    // by left, top, right and bottom of every rectangle.
    std::vector<TRect> Rects[2];
};

// Header values that only some layouts carry: BGColor from version 102, all the others only from
// 103.
struct THeaderSpec
{
    uint32_t BGColor = 0;
    bool Randomized = false;
    uint8_t CompType = 1;
    int32_t BlockWidth = 0, BlockHeight = 0;
    bool NotFillBG = false;
};

inline std::vector<uint8_t> Zlib(const std::vector<uint8_t>& data)
{
    // compressBound gives the largest size compress can produce, and compress then lowers size to
    // the length actually written, which the resize keeps.
    uLongf size = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(size);
    compress(out.data(), &size, data.data(), uLong(data.size()));
    out.resize(size);
    return out;
}

inline std::vector<uint8_t> BuildBinary(int version, const THeaderSpec& header,
                                        const std::vector<TFrameSpec>& frames)
{
    TKwBigMemoryStream s;
    char magic[8];
    // The magic is "Brom" followed by three digits, for example Brom105; snprintf needs the eighth
    // byte for its terminator, and only seven bytes are written. Version 0 has no magic at all.
    std::snprintf(magic, sizeof magic, "Brom%03d", version);
    if (version > 0) WriteExact(s, magic, 7);
    if (version < 103) {
        WriteInt(s, int32_t(frames.size()));
        WriteByte(s, 0);
        if (version >= 102) WriteU32(s, header.BGColor);
    } else {
        // Newer layouts begin with 40, the byte length of the fixed header that follows: five ints
        // (version, first frame width, height, bits, frame count) make 20, four flag bytes 4, the
        // background colour 4, the block size 8, two bytes 2 and a 16-bit zero 2, giving 40.
        WriteU32(s, 40);
        // With no frames the header takes its size and bits from a default spec, that is 4 by 2 at
        // 24 bits.
        const TFrameSpec& first = frames.empty() ? TFrameSpec{} : frames[0];
        WriteInt(s, version);
        WriteInt(s, first.Width);
        WriteInt(s, first.Height);
        WriteInt(s, first.Bits);
        WriteInt(s, int32_t(frames.size()));
        WriteByte(s, 1);
        WriteByte(s, header.Randomized);
        WriteByte(s, header.CompType);
        WriteByte(s, 0);
        WriteU32(s, header.BGColor);
        WriteInt(s, header.BlockWidth);
        WriteInt(s, header.BlockHeight);
        WriteByte(s, header.NotFillBG);
        WriteByte(s, 80);
        WriteU16(s, 0);
    }
    for (const TFrameSpec& frame : frames) {
        // Every frame repeats its own size and bits and is followed by its palette words exactly
        // as given, so an empty Palette writes none.
        WriteStr(s, "F");
        WriteInt(s, frame.TransColor);
        WriteInt(s, frame.Delay);
        WriteByte(s, 0);
        WriteInt(s, 0);
        WriteInt(s, int32_t(frame.Layers.size()));
        WriteInt(s, frame.Width);
        WriteInt(s, frame.Height);
        WriteInt(s, frame.Bits);
        for (uint32_t entry : frame.Palette)
            WriteU32(s, entry);
        for (const TLayerSpec& layer : frame.Layers) {
            // Each layer starts with two zero ints, then its flags, its name and its
            // length-prefixed pixel data.
            WriteInt(s, 0);
            WriteInt(s, 0);
            WriteByte(s, layer.Visible);
            WriteInt(s, layer.TransColor);
            WriteInt(s, layer.Alpha);
            // The alpha-on byte exists only after version 100 and the alpha block only after 99,
            // so version 100 files have alpha data but no flag.
            if (version > 100) WriteByte(s, layer.AlphaOn);
            WriteStr(s, layer.Name);
            WriteU32(s, uint32_t(layer.Data.size()));
            WriteExact(s, layer.Data.data(), int64_t(layer.Data.size()));
            if (version > 99) {
                const std::vector<uint8_t> none;
                const std::vector<uint8_t>& alpha = layer.AlphaData ? *layer.AlphaData : none;
                WriteU32(s, uint32_t(alpha.size()));
                WriteExact(s, alpha.data(), int64_t(alpha.size()));
            }
        }
        if (version >= 104)
            for (const auto& list : frame.Rects) {
                WriteInt(s, int32_t(list.size()));
                for (const TRect& r : list) {
                    WriteInt(s, r.Left);
                    WriteInt(s, r.Top);
                    WriteInt(s, r.Right);
                    WriteInt(s, r.Bottom);
                }
            }
    }
    return s.TakeBytes();
}

// Padded raw rows of a 24-bit picture given as 0x00RRGGBB values, top row first.
inline std::vector<uint8_t> Rows24(int width, const std::vector<uint32_t>& pixels)
{
    // Pixels fill a TPicture row by row, with i % width as x and i / width as y, and its Bytes
    // supply the padded rows.
    int height = int(pixels.size()) / width;
    TPicture picture(width, height, 24);
    for (int i = 0; i < int(pixels.size()); ++i)
        picture.SetPixel(i % width, i / width, pixels[size_t(i)]);
    return picture.Bytes();
}

// A picture of `cells` cells side by side, each cellWidth x height, cell i filled with colours[i]
// (0x00RRGGBB, repeating); with `masked` the left half of every cell is transparent.
inline std::vector<uint8_t> CellsPicture(int cells, int cellWidth, int height,
                                         const std::vector<uint32_t>& colours, bool masked = false)
{
    // Cell i covers columns i * cellWidth up to the next cell; for example 3 cells 4 wide with two
    // colours get colours 0, 1, 0, and with masked, columns where x % 4 < 2 get alpha 0.
    const int width = cells * cellWidth;
    std::vector<uint32_t> pixels(size_t(width * height));
    std::vector<uint8_t> alpha(size_t(width * height), 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            pixels[size_t(y * width + x)] = colours[size_t(x / cellWidth) % colours.size()];
            if (masked && x % cellWidth < cellWidth / 2) alpha[size_t(y * width + x)] = 0;
        }
    TFrameSpec frame;
    frame.Width = width;
    frame.Height = height;
    TLayerSpec layer;
    layer.Data = Rows24(width, pixels);
    if (masked) {
        layer.AlphaOn = true;
        layer.AlphaData = alpha;
    }
    frame.Layers.push_back(layer);
    // Always written at version 105 with a default header.
    return BuildBinary(105, {}, {frame});
}

inline TBromFrameList LoadBytes(const std::vector<uint8_t>& bytes, int32_t identCode = 0,
                                bool keepLayers = false, bool convert = false)
{
    // keepLayers and convert are passed straight to LoadFromStream, with false as its second
    // argument; the loaded list is returned by value.
    TBromFrameList list(identCode);
    TKwBigMemoryStream stream(bytes);
    list.LoadFromStream(stream, false, keepLayers, convert);
    return list;
}

// Returns the message of an ERukoError thrown by action, converted from CP932 to UTF-8 so tests
// can compare it with UTF-8 text; it returns an empty string when nothing is thrown, and other
// exceptions pass through.
inline std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ERukoError& error) {
        return Cp932ToUtf8(error.what());
    }
    return "";
}

} // namespace ruko::test
