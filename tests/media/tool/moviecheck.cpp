// moviecheck frame PICTURE.png X Y W H: the frame number a test movie (see makemedia.h) shows
// where it was drawn at (X, Y) in W × H pixels of a picture; -1 when the blocks are not there.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/png.h"
#include "makemedia.h"

int main(int argc, char** argv)
{
    using namespace ruko;
    if (argc != 7 || std::string(argv[1]) != "frame") {
        std::fprintf(stderr, "usage: moviecheck frame PICTURE.png X Y W H\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const TPicture picture = DecodePng(bytes.data(), bytes.size()).Picture;
    const int x0 = std::atoi(argv[3]), y0 = std::atoi(argv[4]);
    test::TMoviePlan movie;
    movie.Width = std::atoi(argv[5]);
    movie.Height = std::atoi(argv[6]);
    const int n = test::ReadFrameNumber(movie, [&](int x, int y) {
        const int px = x0 + x, py = y0 + y;
        if (px < 0 || py < 0 || px >= picture.Width() || py >= picture.Height()) return 128;
        // 24-bit rows: blue, green, red; the blocks are grey, so green tells.
        return int(picture.Row(py)[3 * px + 1]);
    });
    std::printf("%d\n", n);
    return 0;
}
