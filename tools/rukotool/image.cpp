// rukotool image / render: pictures to layered images and composed frames back to PNG.
#include "command.h"

#include "base/error.h"
#include "base/fileio.h"
#include "base/text.h"
#include "graphics/bmp.h"
#include "graphics/brom.h"
#include "graphics/jpeg.h"
#include "graphics/png.h"
#include "io/bigstream.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ruko::tool {

namespace {

// Reads the whole file and copies it into a byte vector; a missing file raises an error that names
// the path.
std::vector<uint8_t> ReadInput(const std::string& path)
{
    std::string content;
    if (!ReadHostFile(path, content)) RaiseError(Utf8ToCp932(path + ":ファイルがありません"));
    return std::vector<uint8_t>(content.begin(), content.end());
}

void WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Writes the bytes through WriteHostFileAtomic as a char view; a failure names the path.
    if (!WriteHostFileAtomic(path,
                             std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        RaiseError("cannot write " + path);
}

// Runs a decoder; its error names the input, since the same texts come from every bad file.
template <typename Decode> void NamingInput(const std::string& path, Decode decode)
{
    // Only ERukoError is caught and raised again with the path in front, so usage errors and other
    // exceptions pass through unchanged.
    try {
        decode();
    } catch (const ERukoError& error) {
        RaiseError(Utf8ToCp932(path) + ":" + error.what());
    }
}

// Unlike OptionValue, this steps i onto the value itself; when the option is last, the message
// says a number is needed. The value must also lie within low..high.
int64_t NumberArgument(const std::vector<std::string>& args, size_t& i, int64_t low, int64_t high)
{
    const std::string& option = args[i];
    if (++i >= args.size()) throw EUsage{option + " needs a number"};
    const std::string& text = args[i];
    const std::optional<int64_t> value = ParseNumber(text);
    if (!value || *value < low || *value > high)
        throw EUsage{option + ": '" + text + "' is not a number in " + std::to_string(low) + ".." +
                     std::to_string(high)};
    return *value;
}

// PNG, JPEG or BMP, recognised by content: one frame per input, each shown for the delay.
int Image(const std::vector<std::string>& args)
{
    // Every plain argument is a path: the last is the output and all earlier ones are inputs.
    std::vector<std::string> paths;
    // Without an option, frames are zlib-compressed; quality is passed on each time but is only
    // changed by --jpeg.
    TBromCompression compression = bcZlib;
    int quality = 90;
    // transparent stays -1 when no key colour is given; each frame is shown for the delay, 100
    // unless --delay is given.
    int64_t ident = 0, delay = 100, transparent = -1;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--ident") {
            ident = NumberArgument(args, i, INT32_MIN, UINT32_MAX);
        } else if (args[i] == "--jpeg") {
            compression = bcJpeg;
            quality = int(NumberArgument(args, i, 1, 100));
        } else if (args[i] == "--raw") {
            compression = bcNone;
        } else if (args[i] == "--delay") {
            delay = NumberArgument(args, i, 1, INT32_MAX);
        } else if (args[i] == "--transparent") {
            transparent = NumberArgument(args, i, 0, 0xFFFFFF);
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            throw EUsage{"unknown option " + args[i]};
        } else {
            paths.push_back(args[i]);
        }
    }
    // At least one input and the output are needed.
    if (paths.size() < 2) throw EUsage{"expected IN... OUT.brm"};
    // An identification code stores the rows raw and scrambled, as titles ship them.
    TBromFrameList list{static_cast<int32_t>(static_cast<uint32_t>(ident))};
    // The bound p + 1 keeps the last path, the output, out of the inputs.
    for (size_t p = 0; p + 1 < paths.size(); ++p) {
        std::vector<uint8_t> input = ReadInput(paths[p]);
        TBromFrame& frame = list.AddFrame();
        frame.Delay = int32_t(delay);
        NamingInput(paths[p], [&] {
            // The format is found from the content, not the extension; only the PNG branch fills
            // an alpha plane.
            if (IsPngData(input.data(), input.size())) {
                TDecodedPicture decoded = DecodePng(input.data(), input.size());
                frame.Picture = std::move(decoded.Picture);
                frame.AlphaPlane = std::move(decoded.Alpha);
            } else if (IsJpegData(input.data(), input.size())) {
                frame.Picture = DecodeJpeg(input.data(), input.size());
            } else if (IsBmpData(input.data(), input.size())) {
                frame.Picture = DecodeBmp(input.data(), input.size());
            } else {
                RaiseError(Utf8ToCp932("読み込めないファイル形式です"));
            }
        });
        // A sprite drawn on a key colour: the player leaves that colour out.
        if (transparent >= 0 && !frame.AlphaPlane)
            frame.SetTransColor(int32_t(frame.Picture.ColorToPixel(uint32_t(transparent))));
    }
    // All frames are saved into memory first, so the output file is written once, whole.
    TKwBigMemoryStream out;
    list.SaveToStream(out, compression, quality);
    WriteOutput(paths.back(), out.Bytes());
    return 0;
}

// X,Y,W,H,COLOUR (the colour 0xBBGGRR) of a --rect option.
void RectArgument(const std::vector<std::string>& args, size_t& i, TPicture& picture)
{
    // The field bounds follow the five parts of X,Y,W,H,COLOUR in order.
    const std::string option = args[i];
    if (++i >= args.size()) throw EUsage{option + " needs X,Y,W,H,COLOUR"};
    // Coordinates within 32 bits and sizes not below 0, so the far edges stay far from overflow.
    static constexpr int64_t Low[5] = {INT32_MIN, INT32_MIN, 0, 0, 0};
    static constexpr int64_t High[5] = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0xFFFFFF};
    int64_t v[5];
    std::string_view rest = args[i];
    for (int k = 0; k < 5; ++k) {
        // The first four fields end at a comma and the fifth takes the rest. A missing comma gives
        // npos, so the value is empty and the argument is refused.
        const size_t comma = k < 4 ? rest.find(',') : rest.size();
        const std::optional<int64_t> value =
            comma == std::string_view::npos ? std::nullopt : ParseNumber(rest.substr(0, comma));
        if (!value || *value < Low[k] || *value > High[k])
            throw EUsage{option + ": '" + args[i] + "' is not X,Y,W,H,COLOUR"};
        v[k] = *value;
        if (k < 4) rest.remove_prefix(comma + 1);
    }
    // Fills only the part of the rectangle inside the picture. For example, X=-5, W=10 on a
    // picture 8 wide starts at 0 and stops before 5, so x runs 0..4. Because the bounds keep X+W
    // and Y+H far inside int64, the sums are not checked.
    for (int64_t y = std::max<int64_t>(v[1], 0); y < std::min<int64_t>(v[1] + v[3], picture.Height()); ++y)
        for (int64_t x = std::max<int64_t>(v[0], 0); x < std::min<int64_t>(v[0] + v[2], picture.Width()); ++x)
            picture.SetPixel(int(x), int(y), picture.ColorToPixel(uint32_t(v[4])));
}

// A 24-bit PNG of filled rectangles, for test pictures.
int Png(const std::vector<std::string>& args)
{
    // args[0] is the size and args[1] the output; options start at index 2 and are applied in
    // order, so a later --rect draws over an earlier --fill.
    if (args.size() < 2) throw EUsage{"expected WxH OUT.png"};
    const std::string_view size = args[0];
    // The first 'x' splits the size: "640x480" gives 640 and 480, and without an 'x' both stay
    // empty and the size is refused.
    const size_t x = size.find('x');
    std::optional<int64_t> width, height;
    if (x != std::string_view::npos) {
        width = ParseNumber(size.substr(0, x));
        height = ParseNumber(size.substr(x + 1));
    }
    if (!width || !height || *width < 1 || *height < 1 || *width > MaxPictureSide || *height > MaxPictureSide)
        throw EUsage{"'" + args[0] + "' is not a size WxH"};
    TPicture picture(int(*width), int(*height), 24);
    for (size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--fill") {
            const uint32_t colour = uint32_t(NumberArgument(args, i, 0, 0xFFFFFF));
            picture.Fill(picture.ColorToPixel(colour));
        } else if (args[i] == "--rect") {
            RectArgument(args, i, picture);
        } else {
            throw EUsage{"unknown option " + args[i]};
        }
    }
    WriteOutput(args[1], EncodePng(picture));
    return 0;
}

// One composed frame as PNG; an alpha plane, or else the transparent colour, becomes its alpha.
int Render(const std::vector<std::string>& args)
{
    // Only --frame and --ident are options; exactly two paths must remain.
    std::vector<std::string> paths;
    int64_t frameIndex = 0, ident = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--frame")
            frameIndex = NumberArgument(args, i, 0, INT32_MAX);
        else if (args[i] == "--ident")
            ident = NumberArgument(args, i, INT32_MIN, UINT32_MAX);
        else if (args[i].size() > 1 && args[i][0] == '-')
            throw EUsage{"unknown option " + args[i]};
        else
            paths.push_back(args[i]);
    }
    if (paths.size() != 2) throw EUsage{"expected IN.brm OUT.png"};
    std::vector<uint8_t> input = ReadInput(paths[0]);
    TBromFrameList list{static_cast<int32_t>(static_cast<uint32_t>(ident))};
    NamingInput(paths[0], [&] {
        // LoadFromData is given a name whose extension matches the detected content; anything that
        // is neither PNG nor BMP goes in as a layered image.
        if (IsPngData(input.data(), input.size()))
            list.LoadFromData("in.png", input);
        else if (IsBmpData(input.data(), input.size()))
            list.LoadFromData("in.bmp", input);
        else
            list.LoadFromData("in.brm", input);
    });
    const TBromFrame& frame = list.Frames(int(frameIndex));
    std::optional<TPicture> alpha = frame.AlphaPlane;
    // A TransColor of -1 means no key colour. Otherwise the mask is built on a scratch copy,
    // because the frame in the list is read through a const reference.
    if (!alpha && frame.TransColor != -1) {
        TBromFrame keyed;
        keyed.Picture = frame.Picture;
        keyed.TransColor = frame.TransColor;
        keyed.MakeMask(false);
        alpha = std::move(keyed.AlphaPlane);
    }
    // With no alpha plane and no key colour, a null pointer is passed, so the PNG has no alpha.
    WriteOutput(paths[1], EncodePng(frame.Picture, alpha ? &*alpha : nullptr));
    return 0;
}

// Two pictures pixel by pixel: the largest difference of one colour channel must stay within the
// tolerance (0: identical colours). Status 1 when it does not, or when the sizes differ.
int Compare(const std::vector<std::string>& args)
{
    std::vector<std::string> paths;
    int64_t tolerance = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--tolerance")
            tolerance = NumberArgument(args, i, 0, 255);
        else if (args[i].size() > 1 && args[i][0] == '-')
            throw EUsage{"unknown option " + args[i]};
        else
            paths.push_back(args[i]);
    }
    if (paths.size() != 2) throw EUsage{"expected A B"};
    // Each side may be PNG, BMP or a layered image, chosen by content as in Render, and only frame
    // 0 of each is compared.
    TBromFrameList pictures[2];
    for (int k = 0; k < 2; ++k) {
        std::vector<uint8_t> input = ReadInput(paths[k]);
        NamingInput(paths[k], [&] {
            pictures[k].LoadFromData(IsPngData(input.data(), input.size())   ? "in.png"
                                     : IsBmpData(input.data(), input.size()) ? "in.bmp"
                                                                             : "in.brm",
                                     input, true);
        });
    }
    const TPicture& a = pictures[0].Frames(0).Picture;
    const TPicture& b = pictures[1].Frames(0).Picture;
    // When the sizes differ, nothing is compared pixel by pixel, and the status is 1.
    if (a.Width() != b.Width() || a.Height() != b.Height()) {
        std::printf("sizes differ: %dx%d and %dx%d\n", a.Width(), a.Height(), b.Width(), b.Height());
        return 1;
    }
    int worst = 0;
    int64_t differing = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            // Both pixels are turned into colour values, and the three 8-bit channels are compared
            // one by one. For example, 0x102030 against 0x10203A gives d = 10.
            uint32_t ca = a.PixelToColor(a.GetPixel(x, y)), cb = b.PixelToColor(b.GetPixel(x, y));
            int d = 0;
            for (int shift = 0; shift < 24; shift += 8)
                d = std::max(d, std::abs(int((ca >> shift) & 0xFF) - int((cb >> shift) & 0xFF)));
            worst = std::max(worst, d);
            // Any nonzero difference counts, even one within the tolerance, so the count can be
            // above zero while the status is 0.
            differing += d > 0;
        }
    std::printf("largest channel difference %d (%lld pixels differ), tolerance %lld\n", worst,
                static_cast<long long>(differing), static_cast<long long>(tolerance));
    // The status is 0 only when the worst channel difference is no greater than the tolerance.
    return worst <= tolerance ? 0 : 1;
}

// Each registrar adds a command at static initialisation with its name, usage line, description
// and handler.
const TToolCommandRegistrar compareCommand({"compare", "compare A B [--tolerance N]",
                                            "two pictures by pixels, within N per colour channel (default 0)",
                                            Compare});
const TToolCommandRegistrar imageCommand(
    {"image",
     "image IN... OUT.brm [--delay MS] [--jpeg QUALITY | --raw] [--ident CODE] [--transparent 0xBBGGRR]",
     "PNG, JPEG or BMP to a layered image, one frame each (an RGBA PNG keeps its alpha plane)", Image});
const TToolCommandRegistrar pngCommand({"png",
                                        "png WxH OUT.png [--fill 0xBBGGRR] [--rect X,Y,W,H,0xBBGGRR]...",
                                        "a 24-bit picture of filled rectangles", Png});
const TToolCommandRegistrar renderCommand({"render", "render IN.brm OUT.png [--frame N] [--ident CODE]",
                                           "a composed frame of a layered image as PNG", Render});

} // namespace

} // namespace ruko::tool
