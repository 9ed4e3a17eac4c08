// The room by day, the street on the slope, and the rule picture of the wipe.
#include "art.h"

#include <algorithm>

namespace demoart {

namespace {

// A fabric fold shading across x.
float Folds(float x, float period, float phase)
{
    return 0.5f + 0.5f * std::sin(x / period * 6.2831853f + phase);
}

// Lays books left to right from x0, with width 6 to 12 and height 26 to 42 taken from Hash on the
// seed and book index. The offsets 50, 100 and 150 give each book separate draws for height,
// colour and lean.
void Books(Canvas& c, float x0, float x1, float shelfY, uint32_t seed)
{
    static const uint32_t Colours[] = {0xc0504d, 0x4f81bd, 0x9bbb59, 0xe2b450,
                                       0x8064a2, 0x4bacc6, 0xd9825b, 0x5b6b7f};
    float x = x0;
    // The loop ends once fewer than 6 units remain before x1, and the check below stops before a
    // book would pass x1.
    for (int i = 0; x < x1 - 6; ++i) {
        const float w = 6 + 6 * Hash(seed, i), h = 26 + 16 * Hash(seed, i + 50);
        if (x + w > x1) break;
        // Scaling Hash by 8 picks one of the eight colours; the % 8 keeps the index in 0..7 even
        // for a value of exactly 1.
        const Col col = Hex(Colours[uint32_t(Hash(seed, i + 100) * 8) % 8]);
        // One book of a few leans on its neighbour.
        Poly book = Rect(x, shelfY - h, w, h);
        // About one book in eight leans, and only when at least 10 units remain past it. Its top
        // is shifted 9 to the right, so x moves on 8 more to keep the next book clear.
        if (Hash(seed, i + 150) < 0.12f && x + w + 10 < x1) {
            book = {{x, shelfY}, {x + w, shelfY}, {x + w + 9, shelfY - h + 2}, {x + 9, shelfY - h}};
            x += 8;
        }
        // Shades each book from its colour on the left towards 30% black on the right, across its
        // own width.
        c.Draw(c.Fill(book),
               [&](float px, float) { return Mix(col, Mix(col, Hex(0), 0.3f), Smooth(x, x + w, px)); });
        c.Draw(c.Stroke(book, 0.8f, true), Hex(0x3a2a20, 0.5f));
        // A pale band 6 units below the top of the book, drawn as a spine label.
        c.Draw(c.Fill(Rect(x + 1, shelfY - h + 6, w - 2, 2)), Hex(0xfff2d0, 0.55f));
        x += w + 0.5f;
    }
}

// Draws a pot as a trapezoid from base - size/2 down to base, wider at the rim (0.35 of size each
// side) than at the foot (0.26), then fans seven leaves out from the rim's centre.
void Plant(Canvas& c, float x, float base, float size)
{
    c.Draw(c.Fill(Path()
                      .Move(x - size * 0.35f, base - size * 0.5f)
                      .Line(x + size * 0.35f, base - size * 0.5f)
                      .Line(x + size * 0.26f, base)
                      .Line(x - size * 0.26f, base)
                      .Close()
                      .polys),
           [&](float px, float) {
               return Mix(Hex(0xd9825b), Hex(0xa65a3a), Smooth(x - size * 0.35f, x + size * 0.35f, px));
           });
    for (int i = 0; i < 7; ++i) {
        // Angles run from -2.6 to -0.44 radians. Their sines are all negative, so with y growing
        // downward every leaf tip sits above the rim; i = 3 gives -1.52, almost straight up.
        const float a = -2.6f + i * 0.36f;
        const float tipX = x + std::cos(a) * size * 0.9f,
                    tipY = base - size * 0.5f + std::sin(a) * size * 0.9f;
        // A normal of length 0.16 of size to the leaf direction. The two quads bow to opposite
        // sides of the midpoint and meet at the tip, which gives the leaf its width.
        const float nx = -std::sin(a) * size * 0.16f, ny = std::cos(a) * size * 0.16f;
        const float midX = (x + tipX) / 2, midY = (base - size * 0.5f + tipY) / 2;
        Path leaf;
        leaf.Move(x, base - size * 0.5f)
            .Quad(midX + nx, midY + ny, tipX, tipY)
            .Quad(midX - nx, midY - ny, x, base - size * 0.5f)
            .Close();
        c.Draw(c.Fill(leaf.polys), i % 2 ? Hex(0x5f9e4f) : Hex(0x77b55e));
    }
}

} // namespace

// Paints back to front, so each later shape covers the earlier ones: wall, floor, window,
// curtains, shelf, clock, desk, chair, and last the light.
void DrawRoom(Canvas& c)
{
    // The wall, faintly striped, lighter where the window's light falls.
    c.Draw(c.All(), [](float x, float y) {
        // Alternate 16-unit columns add 0.025 to the wall's vertical gradient parameter, which
        // makes faint stripes.
        const float stripe = std::fmod(x, 32) < 16 ? 0.025f : 0;
        // Adds up to 8% white at (170, 200), fading to none 420 units away.
        const float light = 0.08f * (1 - Smooth(0, 420, std::hypot(x - 170, y - 200)));
        return Mix(Mix(Hex(0xf6ead6), Hex(0xe2cfb2), y / 360 + stripe), Hex(0xffffff), light);
    });
    c.Draw(c.Fill(Rect(0, 0, 640, 22)), Hex(0xe8dcc6));
    c.Draw(c.Fill(Rect(0, 22, 640, 4)), Hex(0xcbb89a));
    // The floor: planks closer together towards the wall.
    c.Draw(c.Fill(Rect(0, 352, 640, 128)),
           [](float, float y) { return Mix(Hex(0x9c6a42), Hex(0xc8935f), Smooth(352, 480, y)); });
    for (int i = 1; i < 9; ++i) {
        // The exponent 1.5 pulls the lines together near the wall. For i = 1 the line falls at 352
        // + 128 × 0.037 ≈ 356.7, and for i = 8 at ≈ 459.3.
        const float y = 352 + 128 * std::pow(i / 9.f, 1.5f);
        c.Draw(c.Fill(Rect(0, y, 640, 0.9f)), Hex(0x6e4527, 0.45f));
        // The joint spacing grows from about 93 to 117 down the floor. Starting each row at fmod(i
        // × 53, gap) staggers the joints from one row to the next.
        const float gap = 90 + 30 * (i / 9.f);
        // Each joint's height is the distance from the previous line to this one, so it spans
        // exactly one plank row.
        for (float x = std::fmod(i * 53.f, gap); x < 640; x += gap)
            c.Draw(c.Fill(Rect(x, y - 128 * (std::pow(i / 9.f, 1.5f) - std::pow((i - 1) / 9.f, 1.5f)), 0.9f,
                               128 * (std::pow(i / 9.f, 1.5f) - std::pow((i - 1) / 9.f, 1.5f)))),
                   Hex(0x6e4527, 0.35f));
    }
    // The baseboard goes on after the floor so it covers the floor's top edge.
    c.Draw(c.Fill(Rect(0, 340, 640, 14)), Hex(0xefe5d4));
    c.Draw(c.Fill(Rect(0, 352, 640, 3)), Hex(0x8a6a4a, 0.5f));

    // The window: sky, a far hill and a cloud behind two panes.
    const float wx = 66, wy = 64, ww = 210, wh = 220;
    c.Draw(c.Fill(Rect(wx, wy, ww, wh)),
           [&](float, float y) { return Mix(Hex(0x7fb8ec), Hex(0xd9eefb), Smooth(wy, wy + wh, y)); });
    Path hill;
    // The hill's top is one cubic across the window's width. The next line closes it down to the
    // window's bottom.
    hill.Move(wx, wy + wh * 0.78f)
        .Cubic(wx + 60, wy + wh * 0.6f, wx + 140, wy + wh * 0.72f, wx + ww, wy + wh * 0.66f);
    hill.Line(wx + ww, wy + wh).Line(wx, wy + wh).Close();
    c.Draw(c.Fill(hill.polys), Hex(0x8fbf8a));
    std::vector<Poly> cloud = {Ellipse(wx + 60, wy + 60, 26, 14), Ellipse(wx + 84, wy + 52, 22, 18),
                               Ellipse(wx + 108, wy + 62, 24, 12)};
    c.Draw(c.Fill(cloud), Hex(0xffffff, 0.9f));
    // Light on the glass.
    for (int i = 0; i < 2; ++i) {
        // Two parallelograms 30 wide, each leaning 60 units to the right from the sill to the top.
        const float x = wx + 30 + i * 100;
        c.Draw(c.Fill(Poly{{x, wy + wh}, {x + 30, wy + wh}, {x + 90, wy}, {x + 60, wy}}),
               Hex(0xffffff, 0.16f));
    }
    // The frame's outline, mullion and transom share one mask so that one Draw paints them all.
    Mask frame = c.Stroke(Rect(wx, wy, ww, wh), 10, true);
    frame.Add(c.Fill(Rect(wx + ww / 2 - 3, wy, 6, wh)));
    frame.Add(c.Fill(Rect(wx, wy + wh * 0.45f, ww, 5)));
    c.Draw(frame, Hex(0xf5f1e8));
    c.Draw(c.Fill(Rect(wx - 12, wy + wh + 4, ww + 24, 8)), Hex(0xe6dccb));
    c.Draw(c.Fill(Rect(wx - 12, wy + wh + 12, ww + 24, 3)), Hex(0xb09a7c, 0.6f));
    // Curtains drawn to the sides, gathered low.
    for (int side = 0; side < 2; ++side) {
        // The left curtain starts 38 left of the window and the right one 26 inside its right
        // edge. Both are 64 wide, so they overlap the frame.
        const float x0 = side ? wx + ww - 26 : wx - 38, x1 = x0 + 64;
        Path curtain;
        if (side)
            curtain.Move(x0 - 10, wy - 16)
                .Line(x1, wy - 16)
                .Line(x1, wy + wh + 30)
                .Cubic(x1 - 20, wy + wh + 40, x0 + 10, wy + wh + 30, x0 + 14, wy + wh + 26);
        else
            curtain.Move(x0, wy - 16)
                .Line(x1 + 10, wy - 16)
                .Line(x1 - 14, wy + wh + 26)
                .Cubic(x1 - 10, wy + wh + 30, x0 + 20, wy + wh + 40, x0, wy + wh + 30);
        curtain.Close();
        c.Draw(c.Fill(curtain.polys), [&](float x, float y) {
            // Adding y × 0.04 to x slants the folds, and the phase of side × 1.3 keeps the two
            // curtains from folding alike.
            const float fold = Folds(x + y * 0.04f, 14, side * 1.3f);
            return Mix(Hex(0xf7c7b3), Hex(0xd88f7e), fold * 0.55f);
        });
        c.Draw(c.Stroke(curtain.polys, 1.2f, false), Hex(0xa0584a, 0.5f));
    }
    c.Draw(c.Fill(RoundRect(wx - 50, wy - 22, ww + 100, 7, 3.5f)), Hex(0x8a5a3a));

    // A floating shelf with books and a plant, above the desk.
    c.Draw(c.Fill(Rect(352, 180, 200, 10)), Hex(0x9a6a45));
    c.Draw(c.Fill(Rect(352, 190, 200, 4)), Hex(0x5a3a25, 0.35f));
    // The books run from 358 to 480 on the shelf top at y 180, leaving room for the plant at 516.
    Books(c, 358, 480, 180, 11);
    Plant(c, 516, 180, 34);
    // A clock on the wall.
    c.Draw(c.Fill(Ellipse(600, 110, 22, 22)), Hex(0x8a5a3a));
    c.Draw(c.Fill(Ellipse(600, 110, 18, 18)), Hex(0xfdf8ef));
    // The long hand points straight up and the short one down to the right.
    c.Draw(c.Stroke(Poly{{600, 110}, {600, 97}}, 2.2f, false), Hex(0x3a2a20));
    c.Draw(c.Stroke(Poly{{600, 110}, {609, 114}}, 2.2f, false), Hex(0x3a2a20));

    // The desk with a lamp, a book and a mug.
    const float dx = 330, dy = 292, dw = 250;
    // Its shadow on the floor, and the chair's.
    c.Spot(
        dx + dw / 2, dy + 146, dw * 0.62f,
        [](float d) { return Hex(0x3a2010, 0.22f * Smooth(1, 0.2f, d / 150)); }, false);
    // Leg shadows. The two x values between dx + 60 and dx + dw - 60 are the chair's legs, placed
    // lower at dy + 160 where those legs end; the outer two sit under the desk legs at dy + 144.
    for (float x : {dx + 16, dx + dw - 16, dx + 104, dx + 156})
        c.Draw(c.Fill(Ellipse(x, x > dx + 60 && x < dx + dw - 60 ? dy + 160 : dy + 144, 10, 3)),
               Hex(0x3a2010, 0.3f));
    c.Draw(c.Fill(Rect(dx + 10, dy + 14, 12, 130)), Hex(0x7a4c30));
    c.Draw(c.Fill(Rect(dx + dw - 22, dy + 14, 12, 130)), Hex(0x7a4c30));
    c.Draw(c.Fill(Rect(dx + 30, dy + 16, dw - 60, 50)),
           [&](float, float y) { return Mix(Hex(0xa9744c), Hex(0x8a5a3a), Smooth(dy + 16, dy + 66, y)); });
    c.Draw(c.Fill(Rect(dx + dw / 2 - 14, dy + 36, 28, 4)), Hex(0xe0c090));
    // The desk top is drawn after the legs and drawer panel so that its edge covers their tops.
    c.Draw(c.Fill(RoundRect(dx, dy, dw, 16, 3)),
           [&](float, float y) { return Mix(Hex(0xc8925f), Hex(0x9a6a42), Smooth(dy, dy + 16, y)); });
    c.Draw(c.Fill(Rect(dx + 2, dy + 16, dw - 4, 3)), Hex(0x3a2418, 0.3f));
    // Lamp.
    c.Draw(c.Fill(Ellipse(dx + 50, dy - 3, 18, 5)), Hex(0x4a6a8a));
    c.Draw(c.Stroke(Poly{{dx + 50, dy - 4}, {dx + 40, dy - 52}, {dx + 66, dy - 80}}, 4, false),
           Hex(0x4a6a8a));
    c.Draw(c.Fill(Poly{{dx + 56, dy - 92}, {dx + 84, dy - 84}, {dx + 90, dy - 62}, {dx + 58, dy - 70}}),
           Hex(0x5b7ea2));
    // Book and mug.
    c.Draw(c.Fill(Poly{{dx + 110, dy + 1}, {dx + 176, dy + 1}, {dx + 170, dy - 6}, {dx + 116, dy - 6}}),
           Hex(0xfaf6ea));
    c.Draw(c.Fill(Rect(dx + 110, dy - 1, 66, 2)), Hex(0x4f81bd));
    c.Draw(c.Fill(RoundRect(dx + 200, dy - 22, 20, 22, 3)), Hex(0xf2f2f2));
    c.Draw(c.Stroke(Ellipse(dx + 222, dy - 12, 5, 6), 2.4f, true), Hex(0xf2f2f2));
    c.Draw(c.Fill(Rect(dx + 200, dy - 14, 20, 4)), Hex(0x6fa8d6));
    // A chair's back in front of the desk.
    c.Draw(c.Fill(RoundRect(dx + 90, dy + 30, 80, 70, 10)), Hex(0x6e8fae));
    c.Draw(c.Fill(RoundRect(dx + 96, dy + 36, 68, 8, 4)), Hex(0xffffff, 0.2f));
    c.Draw(c.Fill(Rect(dx + 100, dy + 100, 8, 60)), Hex(0x4f6a84));
    c.Draw(c.Fill(Rect(dx + 152, dy + 100, 8, 60)), Hex(0x4f6a84));

    // The window's light on the floor and in the air.
    c.Glow(c.Fill(Poly{{wx + 20, 354}, {wx + ww + 10, 354}, {wx + ww + 150, 470}, {wx + 120, 470}}),
           [](float, float y) { return Hex(0xfff1d0, 0.22f * (1 - Smooth(354, 480, y) * 0.6f)); });
    // A faint beam from the whole window down to the floor, fading from the window's top to the
    // canvas bottom.
    c.Glow(c.Fill(Poly{{wx, wy}, {wx + ww, wy}, {wx + ww + 160, 470}, {wx + 100, 470}}),
           [&](float, float y) { return Hex(0xfff4dc, 0.07f * (1 - Smooth(wy, 480, y))); });
}

namespace {

// The street line rises 0.1 per unit to the right: 372 at x = 0 and 308 at x = 640.
float Ground(float x)
{
    return 372 - 0.1f * x;
}

void House(Canvas& c, float x, float w, float h, Col wall, Col roof, uint32_t seed)
{
    // The house's base sits 4 below the ground at its centre, so the slope doesn't lift one corner
    // into the air.
    const float base = Ground(x + w / 2) + 4;
    const float top = base - h;
    c.Draw(c.Fill(Rect(x, top, w, h)),
           [&](float px, float) { return Mix(wall, Mix(wall, Hex(0x000000), 0.12f), Smooth(x, x + w, px)); });
    // Eaves' shadow on the wall.
    c.Draw(c.Fill(Rect(x, top, w, 7)), Hex(0x000000, 0.12f));
    const float over = 10;
    // Hash(seed, 1) picks the roof. One kind is a gable peaking 28 to 38 above the wall top. The
    // other is a trapezoid 22 high, inset 12 on each side. Both overhang the walls by 10.
    Poly roofShape =
        Hash(seed, 1) < 0.5f
            ? Poly{{x - over, top + 2},
                   {x + w * 0.5f, top - 28 - 10 * Hash(seed, 2)},
                   {x + w + over, top + 2}}
            : Poly{{x - over, top + 2}, {x + 12, top - 22}, {x + w - 12, top - 22}, {x + w + over, top + 2}};
    c.Draw(c.Fill(roofShape), [&](float, float py) {
        // The roof is lightened 15% toward white near its peak and returns to its own colour at
        // the wall top.
        return Mix(Mix(roof, Hex(0xffffff), 0.15f), roof, Smooth(top - 30, top, py));
    });
    c.Draw(c.Stroke(roofShape, 1.2f, true), Mix(roof, Hex(0), 0.35f));
    // Windows on two floors.
    for (int floor = 0; floor < 2; ++floor)
        for (int k = 0; k < 2; ++k) {
            // Window columns sit at x + 12 and x + w - 36, and rows at top + 14 and 48% of the
            // height below that. For w = 120 the windows cover x + 12..36 and x + 84..108, leaving
            // 12 on each side.
            const float wx = x + 12 + k * (w - 48), wy = top + 14 + floor * h * 0.48f;
            // The lower-left slot becomes the door, reaching down to 4 above the base.
            if (floor == 1 && k == 0) {
                // The door.
                c.Draw(c.Fill(Rect(wx, wy, 20, base - wy - 4)), Hex(0x7a5a44));
                c.Draw(c.Fill(Ellipse(wx + 15, wy + (base - wy) * 0.5f, 1.5f, 1.5f)), Hex(0xe0c080));
                continue;
            }
            c.Draw(c.Fill(Rect(wx - 2, wy - 2, 28, 24)), Hex(0xf4f0e6));
            c.Draw(c.Fill(Rect(wx, wy, 24, 20)), [&](float px, float py) {
                // Adding 0.3 × (px - wx) to py slants the gradient, so each pane shades on a
                // diagonal.
                return Mix(Hex(0x9fcdee), Hex(0x5d8fc0), Smooth(wy, wy + 20, py + (px - wx) * 0.3f));
            });
            c.Draw(c.Fill(Rect(wx + 11, wy, 2, 20)), Hex(0xf4f0e6));
            c.Draw(c.Fill(Poly{{wx + 3, wy + 20}, {wx + 8, wy + 20}, {wx + 16, wy}, {wx + 11, wy}}),
                   Hex(0xffffff, 0.3f));
        }
}

void Cumulus(Canvas& c, float x, float y, float size, uint32_t seed)
{
    std::vector<Poly> lobes;
    for (int i = 0; i < 7; ++i) {
        // Lobes peak at the centre: middle is 1 at t = 0.5 and about 0.36 for the end lobes at t =
        // 1/14.
        const float t = (i + 0.5f) / 7, middle = 1 - std::abs(t - 0.5f) * 1.5f;
        const float r = size * (0.12f + 0.16f * middle) * (0.85f + 0.3f * Hash(seed, i));
        // Setting each lobe's centre 0.85 × r above y makes every lobe sit on the cloud's
        // baseline.
        lobes.push_back(Ellipse(x + (t - 0.5f) * size * 1.1f, y - r * 0.85f, r, r));
    }
    // A flat rounded bar fills the gaps between the lobes along the base.
    lobes.push_back(RoundRect(x - size * 0.6f, y - size * 0.1f, size * 1.2f, size * 0.14f, size * 0.07f));
    Mask m = c.Fill(lobes);
    // Cut trims everything below y + 0.02 × size, which gives the cloud a flat bottom.
    m.Cut(c.Fill(Rect(x - size, y + size * 0.02f, size * 2, size)));
    c.Draw(m, [&](float, float py) {
        return Mix(Hex(0xffffff), Hex(0xd4e2f0), Smooth(y - size * 0.15f, y + size * 0.02f, py));
    });
}

} // namespace

void DrawStreet(Canvas& c)
{
    c.Draw(c.All(), [](float, float y) { return Mix(Hex(0x5ea6e6), Hex(0xd6ecf8), Smooth(0, 300, y)); });
    Cumulus(c, 150, 110, 180, 1);
    Cumulus(c, 470, 70, 130, 2);
    // Far hills.
    Path hills;
    hills.Move(0, 250)
        .Cubic(120, 200, 220, 236, 330, 222)
        .Cubic(450, 206, 540, 236, 640, 214)
        .Line(640, 400)
        .Line(0, 400)
        .Close();
    c.Draw(c.Fill(hills.polys),
           [](float, float y) { return Mix(Hex(0x9cc4a8), Hex(0x78a88c), Smooth(200, 300, y)); });
    // Houses along the street climbing to the right.
    const uint32_t walls[] = {0xf4ead8, 0xdfe6ea, 0xf1dcc8, 0xe6e0d0, 0xf6f0e4};
    const uint32_t roofs[] = {0x4e5b78, 0x8a4e3e, 0x5e7a5a, 0x4e5b78, 0x7a5a8a};
    for (int i = 0; i < 5; ++i) {
        // The houses are spaced 136 apart from x = -20, with up to 10 of jitter. Hash here uses
        // the house index as its seed.
        const float x = -20 + i * 136 + 10 * Hash(i, 7);
        House(c, x, 112 + 10 * Hash(i, 8), 118 + 26 * Hash(i, 9), Hex(walls[i]), Hex(roofs[i]),
              uint32_t(i + 20));
    }
    // The block wall in front of the houses, along the slope.
    Poly wall;
    // The wall's top edge is sampled every 10 units, 34 above the ground. The two points after the
    // loop close the wall 6 below the ground.
    for (float x = -10; x <= 650; x += 10)
        wall.push_back({x, Ground(x) - 34});
    wall.push_back({650, Ground(650) + 6});
    wall.push_back({-10, Ground(-10) + 6});
    c.Draw(c.Fill(wall), [](float x, float y) {
        // The mortar lines are measured from the ground, so the courses follow the slope. Inside
        // the wall, y - Ground(x) is at least -34, so adding 40 keeps fmod's argument positive.
        const float block = (std::fmod(y - Ground(x) + 40, 10) < 0.9f) ? 0.08f : 0;
        return Mix(Hex(0xc9c0ae), Hex(0x8f8677), block + 0.2f * Smooth(Ground(x) - 34, Ground(x) + 6, y));
    });
    c.Draw(c.Stroke(Poly{{-10, Ground(-10) - 35}, {650, Ground(650) - 35}}, 4, false), Hex(0x9a9080));
    // A cherry tree leaning over the wall.
    c.Draw(c.Fill(Path()
                      .Move(500, Ground(500) + 4)
                      .Cubic(506, 280, 490, 230, 470, 190)
                      .Line(482, 188)
                      .Cubic(500, 230, 520, 280, 516, Ground(516) + 4)
                      .Close()
                      .polys),
           Hex(0x6a4a3c));
    // Fourteen ellipses with centres in 430..580 and 150..240 form one crown mask over the trunk.
    std::vector<Poly> blossom;
    for (int i = 0; i < 14; ++i)
        blossom.push_back(Ellipse(430 + 150 * Hash(i, 40), 150 + 90 * Hash(i, 41), 30 + 18 * Hash(i, 42),
                                  22 + 12 * Hash(i, 43)));
    Mask crown = c.Fill(blossom);
    c.Draw(crown, [](float x, float y) {
        return Mix(Hex(0xfbd3e0), Hex(0xe99ab6),
                   Clamp01(Smooth(140, 260, y) * 0.8f + (Fbm(x / 14, y / 14, 9) - 0.5f) * 0.7f));
    });
    // The sidewalk and the road.
    Poly walk;
    for (float x = -10; x <= 650; x += 10)
        walk.push_back({x, Ground(x) + 6});
    walk.push_back({650, 480});
    walk.push_back({-10, 480});
    c.Draw(c.Fill(walk), [](float x, float y) {
        // Seams every 40 units, slanted by 0.6 per unit below the ground line.
        const float along = std::fmod(x + (y - Ground(x)) * 0.6f, 40) < 1 ? 0.1f : 0;
        return Mix(Hex(0xe4ded2), Hex(0xa8a294), along);
    });
    // The curb's shadow runs from 6 to 13 below the ground. The lower edge is walked backward so
    // the outline does not cross itself.
    Poly shade;
    for (float x = -10; x <= 650; x += 10)
        shade.push_back({x, Ground(x) + 6});
    for (float x = 650; x >= -10; x -= 10)
        shade.push_back({x, Ground(x) + 13});
    c.Draw(c.Fill(shade), Hex(0x5a5448, 0.25f));
    // The road covers the sidewalk from 30 below the ground, which leaves 24 units of sidewalk
    // showing.
    Poly road;
    for (float x = -10; x <= 650; x += 10)
        road.push_back({x, Ground(x) + 30});
    road.push_back({650, 480});
    road.push_back({-10, 480});
    c.Draw(c.Fill(road), [](float x, float y) {
        return Mix(Hex(0x7a7c86), Hex(0x5c5e68),
                   Smooth(Ground(x) + 30, 480, y) + (Hash(uint32_t(x * 3), uint32_t(y * 3)) - 0.5f) * 0.08f);
    });
    c.Draw(c.Stroke(Poly{{-10, Ground(-10) + 30}, {650, Ground(650) + 30}}, 2, false), Hex(0x9a9890));
    c.Draw(c.Stroke(Poly{{-10, Ground(-10) + 36}, {650, Ground(650) + 36}}, 3, false), Hex(0xf4f4f0));
    // Utility poles and their wires.
    for (int i = 0; i < 2; ++i) {
        const float x = 150 + i * 330;
        // Each pole reaches from -10 down to Ground(x) + 16, ending on the sidewalk.
        c.Draw(c.Fill(Rect(x - 5, -10, 10, Ground(x) + 26)),
               [&](float px, float) { return Mix(Hex(0xc4c0b6), Hex(0x8c887e), Smooth(x - 5, x + 5, px)); });
        c.Draw(c.Fill(Rect(x - 22, 40, 44, 5)), Hex(0x7c786e));
        c.Draw(c.Fill(Rect(x - 16, 70, 32, 4)), Hex(0x7c786e));
    }
    for (int k = 0; k < 3; ++k) {
        const float y = 42 + k * 15;
        Path wire;
        // Every wire passes through y exactly at x = 150 and x = 480, the two poles, and sags
        // between them by its quad controls.
        wire.Move(-10, y + 20)
            .Quad(70, y + 26, 150, y)
            .Quad(315, y + 34, 480, y)
            .Quad(560, y + 22, 650, y + 12);
        c.Draw(c.Stroke(wire.polys, 1.1f, false), Hex(0x30303a, 0.8f));
    }
    // A few fallen petals on the sidewalk.
    for (int i = 0; i < 30; ++i) {
        // Thirty petals land with x in 360..640 and 8 to 28 below the ground, on the sidewalk.
        const float x = 360 + 280 * Hash(i, 60);
        const float y = Ground(x) + 8 + 20 * Hash(i, 61);
        c.Draw(c.Fill(Ellipse(x, y, 2.2f, 1.2f, Hash(i, 62) * 3)), Hex(0xf6c4d4));
    }
}

void DrawRuleWipe(Canvas& c)
{
    // Dark first: a soft diagonal sweep with brush-like streaks along it.
    c.Draw(c.All(), [](float x, float y) {
        // This projects the point onto the direction (0.8, 0.6) and divides by the value at the
        // far corner (512 + 288 = 800), so along runs from 0 at the top left to 1 at the bottom
        // right.
        const float along = (x * 0.8f + y * 0.6f) / (640 * 0.8f + 480 * 0.6f);
        // Noise is stretched ten times longer along the sweep (/400) than across it (/40), so the
        // streaks run with the wipe.
        const float streak = Fbm((x * 0.6f - y * 0.8f) / 40, (x * 0.8f + y * 0.6f) / 400, 21) - 0.5f;
        // Without noise, v goes from 0.07 to 0.93. At the centre (320, 240), along is 0.5, so v =
        // 0.5 + 0.22 × streak.
        const float v = Clamp01(along * 0.86f + 0.07f + streak * 0.22f);
        return Col{v, v, v, 1};
    });
}

} // namespace demoart
