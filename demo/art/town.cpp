// The hills with the little town and the slope path climbing to it, under three skies.
#include "art.h"

#include <algorithm>

namespace demoart {

namespace {

// One lighting scheme: every colour and amount that differs between the skies, read by all the
// drawing below instead of fixed colours. The schemes fill it positionally, so a field added or
// moved here shifts every later value in Dusk, Night and Morning.
struct TLight
{
    std::vector<Stop> sky; // by height, 0 top .. 1 bottom
    P sun;                 // sun or moon centre
    float sunRadius;       // 0: none
    Col sunCol, glowCol;   // disc and the glow around it
    float glowRadius;
    bool moon;                   // a crescent
    float stars;                 // 0..1
    Col cloudTop, cloudBottom;   // lit and shaded side
    Col far, mid, near, nearLow; // hills, far to near
    Col rim;                     // light along the crests
    Col wall, roof;              // houses
    float windows;               // share of windows lit
    Col path;                    // the slope path
    float lamps;                 // street lamps' brightness
};

// A low sun with a wide glow, faint stars and about a third of the windows lit; too few for the
// window glows in Houses, which need more than half.
TLight Dusk()
{
    return {{{0, Hex(0x1b1f4b)},
             {0.3f, Hex(0x433a78)},
             {0.52f, Hex(0xa45d8c)},
             {0.66f, Hex(0xf0937a)},
             {0.76f, Hex(0xffcf8c)},
             {1, Hex(0xffe2a8)}},
            {470, 300},
            22,
            Hex(0xfff4d2),
            Hex(0xffc27a),
            300,
            false,
            0.35f,
            Hex(0xffb59a),
            Hex(0x7a4f86),
            Hex(0x8c5e8e),
            Hex(0x5a3f6e),
            Hex(0x3a2b4f),
            Hex(0x1f1730),
            Hex(0xffc690),
            Hex(0x4c3658),
            Hex(0x33243f),
            0.35f,
            Hex(0xffd9a0),
            0.5f};
}

// The moon flag turns the disc into a crescent. Stars and lamps are at full strength, and most
// windows are lit.
TLight Night()
{
    return {{{0, Hex(0x03061a)},
             {0.35f, Hex(0x0b1434)},
             {0.62f, Hex(0x1a2a5c)},
             {0.76f, Hex(0x2c3f78)},
             {1, Hex(0x33467e)}},
            {505, 92},
            21,
            Hex(0xf6f2d8),
            Hex(0x9fb4ff),
            150,
            true,
            1,
            Hex(0x4a5a8c),
            Hex(0x18204a),
            Hex(0x24305e),
            Hex(0x17204a),
            Hex(0x0e1434),
            Hex(0x070a1e),
            Hex(0x7c8fd0),
            Hex(0x1c2448),
            Hex(0x111734),
            0.8f,
            Hex(0x8e9ad8),
            1};
}

// No stars and lamps at zero, so neither the star loop nor the lamp glows draw anything.
TLight Morning()
{
    return {{{0, Hex(0x3a5aa0)},
             {0.35f, Hex(0x7b9fd6)},
             {0.58f, Hex(0xe9b8b8)},
             {0.72f, Hex(0xffd4a6)},
             {0.8f, Hex(0xfff0c8)},
             {1, Hex(0xfff4d8)}},
            {300, 300},
            26,
            Hex(0xfffbe8),
            Hex(0xffd79a),
            300,
            false,
            0,
            Hex(0xfff0e6),
            Hex(0xc99ab8),
            Hex(0x9a9cc4),
            Hex(0x6f7aa8),
            Hex(0x4d5784),
            Hex(0x2d3458),
            Hex(0xffe2b0),
            Hex(0x8a86a8),
            Hex(0x5b5478),
            0.1f,
            Hex(0xfff0cc),
            0};
}

// Blends a towards b by t. Both skies' stop positions are kept: each stop takes both gradients at
// its height, so the blend is exact at every stop of either sky. Sun position, radii and the moon
// flag stay those of a; DrawTown's dawn case replaces the sun fields itself.
TLight Between(const TLight& a, const TLight& b, float t)
{
    TLight m = a;
    for (size_t i = 0; i < m.sky.size(); ++i) {
        const float at = m.sky[i].at;
        m.sky[i].col = Mix(Gradient(a.sky, at), Gradient(b.sky, at), t);
    }
    // Each of b's stops already holds b's colour at its own height, so only a's gradient needs
    // sampling there.
    for (const Stop& s : b.sky)
        m.sky.push_back({s.at, Mix(Gradient(a.sky, s.at), s.col, t)});
    // The two lists interleave once appended; sorting restores ascending heights for Gradient.
    std::sort(m.sky.begin(), m.sky.end(), [](const Stop& x, const Stop& y) { return x.at < y.at; });
    m.sunCol = Mix(a.sunCol, b.sunCol, t), m.glowCol = Mix(a.glowCol, b.glowCol, t);
    m.stars = Mix(a.stars, b.stars, t);
    m.cloudTop = Mix(a.cloudTop, b.cloudTop, t), m.cloudBottom = Mix(a.cloudBottom, b.cloudBottom, t);
    m.far = Mix(a.far, b.far, t), m.mid = Mix(a.mid, b.mid, t), m.near = Mix(a.near, b.near, t);
    m.nearLow = Mix(a.nearLow, b.nearLow, t), m.rim = Mix(a.rim, b.rim, t);
    m.wall = Mix(a.wall, b.wall, t), m.roof = Mix(a.roof, b.roof, t);
    m.windows = Mix(a.windows, b.windows, t), m.path = Mix(a.path, b.path, t),
    m.lamps = Mix(a.lamps, b.lamps, t);
    return m;
}

// The sine amplitudes sum to 32, so the crest stays within 264..328 (smaller y is higher).
float FarHill(float x)
{
    return 296 + 18 * std::sin(x * 0.011f + 0.6f) + 10 * std::sin(x * 0.029f + 2.1f) +
           4 * std::sin(x * 0.07f);
}
float MidHill(float x)
{
    // 338 ± 15, so the crest stays in 323..353; Houses stands on this curve.
    return 338 + 10 * std::sin(x * 0.008f + 2.4f) + 5 * std::sin(x * 0.021f + 0.3f);
}
// The near hill rises to the right: the slope.
float NearHill(float x)
{
    // The linear term lifts the crest about 102 px across the width. Past x = 380 the Smooth term
    // lifts it a further 14 px at most, steepening the top of the slope where the path ends.
    return 452 - 0.16f * x + 8 * std::sin(x * 0.012f + 1.0f) - 14 * Smooth(380, 640, x);
}

// Samples the curve every 4 px from -10 to 650 (166 points), then closes along `bottom`, giving a
// polygon of everything under the curve. The 10 px beyond each side keeps the picture's edges
// covered.
Poly Under(float (*profile)(float), float bottom)
{
    Poly poly;
    for (float x = -10; x <= 650; x += 4)
        poly.push_back({x, profile(x)});
    poly.push_back({650, bottom});
    poly.push_back({-10, bottom});
    return poly;
}

// The same sampling left open, for stroking the crest line.
Poly Crest(float (*profile)(float), float from, float to)
{
    Poly poly;
    for (float x = from; x <= to; x += 4)
        poly.push_back({x, profile(x)});
    return poly;
}

void Cloud(Canvas& c, const TLight& l, float x, float y, float w, float alpha, uint32_t seed)
{
    // Round lobes on a flat base, highest in the middle.
    std::vector<Poly> parts;
    const int n = 7;
    for (int i = 0; i < n; ++i) {
        // `middle` is 1 at the centre lobe and falls to about 0.31 at the outer two, so the lobes
        // shrink towards the ends.
        const float t = (i + 0.5f) / n, middle = 1 - std::abs(t - 0.5f) * 1.6f;
        // For w = 240 the centre lobe's radius is 240 × 0.11 ≈ 26, scaled by 0.8..1.2 per seed.
        const float r = w * (0.05f + 0.06f * middle) * (0.8f + 0.4f * Hash(seed, i));
        parts.push_back(Ellipse(x + (t - 0.5f) * w * 0.78f, y - r * 0.55f, r * 1.25f, r));
    }
    parts.push_back(RoundRect(x - w * 0.5f, y - w * 0.03f, w, w * 0.05f, w * 0.025f));
    Mask m = c.Fill(parts);
    // Trims everything below the base, so lobes hanging under it end flat.
    m.Cut(c.Fill(Rect(x - w, y + w * 0.02f, 2 * w, w)));
    const float top = y - w * 0.14f, bottom = y + w * 0.02f;
    // Shades from cloudTop at y − 0.14w to cloudBottom at the base.
    c.Draw(m, [&](float, float py) {
        return WithAlpha(Mix(l.cloudBottom, l.cloudTop, 1 - Smooth(top, bottom, py)), alpha);
    });
}

void Houses(Canvas& c, const TLight& l)
{
    std::vector<Poly> walls, roofs, lit, dark;
    for (int i = 0; i < 26; ++i) {
        // Slots 22.5 px apart, nudged by up to 8 px. Those landing in 250..330 are dropped: three
        // or four of the 26, depending on the jitter.
        const float x = 30 + i * 22.5f + 8 * Hash(i, 1);
        if (x > 250 && x < 330) continue; // a gap where the path arrives
        const float w = 13 + 9 * Hash(i, 2), h = 9 + 8 * Hash(i, 3);
        // Each house stands on the mid hill under its own centre. The wall runs 6 px further down
        // (h + 6), so it stays buried on a slope.
        const float base = MidHill(x + w / 2) + 5;
        walls.push_back(Rect(x, base - h, w, h + 6));
        const float over = 2;
        // About 60% of houses get a pitched roof overhanging 2 px per side; the rest get a flat 3
        // px slab.
        if (Hash(i, 4) < 0.6f)
            roofs.push_back(
                {{x - over, base - h}, {x + w / 2, base - h - 6 - 4 * Hash(i, 5)}, {x + w + over, base - h}});
        else
            roofs.push_back(Rect(x - 1, base - h - 3, w + 2, 3));
        for (int k = 0; k < 2; ++k) {
            const float wx = x + 3 + k * (w - 9) * 0.8f, wy = base - h + 3;
            (Hash(i * 7 + k, 6) < l.windows ? lit : dark).push_back(Rect(wx, wy, 2.6f, 3.2f));
        }
    }
    // Walls, roofs, then windows, so windows stay on top.
    c.Draw(c.Fill(walls), l.wall);
    c.Draw(c.Fill(roofs), l.roof);
    c.Draw(c.Fill(dark), Mix(l.wall, Hex(0), 0.35f));
    c.Draw(c.Fill(lit), Hex(0xffd98a));
    // The offsets are half the 2.6 × 3.2 window, centring the glow when w[0] is its top-left
    // corner.
    if (l.windows > 0.5f)
        for (const Poly& w : lit)
            c.Spot(
                w[0].x + 1.3f, w[0].y + 1.6f, 7, [](float d) { return Hex(0xffc060, 0.25f * (1 - d / 7)); },
                true);
}

void Tree(Canvas& c, const TLight& l, float x, float base, float size, uint32_t seed)
{
    c.Draw(c.Fill(Rect(x - size * 0.06f, base - size * 0.5f, size * 0.12f, size * 0.5f)),
           Mix(l.nearLow, Hex(0), 0.2f));
    std::vector<Poly> crown;
    for (int i = 0; i < 5; ++i)
        crown.push_back(Ellipse(
            x + (Hash(seed, i) - 0.5f) * size * 0.7f, base - size * (0.55f + 0.35f * Hash(seed, i + 5)),
            size * (0.24f + 0.1f * Hash(seed, i + 11)), size * (0.22f + 0.08f * Hash(seed, i + 17))));
    Mask m = c.Fill(crown);
    c.Draw(m, Mix(l.near, l.nearLow, 0.5f));
    // Light from the sun's side.
    Mask lit = m;
    std::vector<Poly> shifted;
    for (Poly p : crown) {
        for (P& q : p)
            q.x -= size * 0.08f, q.y += size * 0.06f;
        shifted.push_back(p);
    }
    // Cutting the crown shifted left and down leaves only its top-right edges.
    lit.Cut(c.Fill(shifted));
    c.Draw(lit, WithAlpha(l.rim, 0.45f));
}

} // namespace

void DrawTown(Canvas& c, TTownTime time, float dawn)
{
    // Dawn goes from Night to Morning, with Smooth easing the start and end.
    const TLight l = time == TTownTime::Dusk    ? Dusk()
                     : time == TTownTime::Night ? Night()
                                                : Between(Night(), Morning(), Smooth(0, 1, dawn));
    // Only the sun block reads `light`; everything else reads `l`, so the dawn overrides reach
    // only the disc and its glow.
    TLight l2 = l;
    P sun = l.sun;
    if (time == TTownTime::Dawn) {
        // The sun comes up behind the far hills, red first.
        sun = {470, 330 - 90 * dawn};
        l2.moon = false;
        l2.sunRadius = 24;
        l2.sunCol = Mix(Hex(0xffa070), Hex(0xfffbe8), Smooth(0.2f, 0.8f, dawn));
        l2.glowCol = Mix(Hex(0xff8050), Hex(0xffd79a), dawn);
        l2.glowRadius = 320;
    }
    const TLight& light = l2;

    // The sky gradient spans the 480-px height top to bottom.
    c.Draw(c.All(), [&](float, float y) { return Gradient(l.sky, y / 480); });
    // Stars, fewer and fainter towards the horizon.
    for (int i = 0; i < 320 && l.stars > 0; ++i) {
        // Raising the hash to the power 1.6 crowds stars upward: a hash of 0.5 gives y ≈ 109.
        const float x = Hash(i, 101) * 640, y = std::pow(Hash(i, 102), 1.6f) * 330;
        // Stars are at full strength above y = 120 and fade to nothing by 330; the last factor
        // varies each star's brightness.
        const float fade = l.stars * (1 - Smooth(120, 330, y)) * (0.35f + 0.65f * Hash(i, 103));
        if (fade < 0.05f) continue;
        // About 8% are large stars; only these can get the cross.
        const float r = Hash(i, 104) < 0.08f ? 2.6f : 1.2f;
        c.Spot(
            x, y, r * 3, [=](float d) { return Hex(0xfff6e0, fade * std::exp(-d * d / (r * r * 0.5f))); },
            true);
        if (r > 2 && fade > 0.5f) {
            // A small cross of light on the brightest.
            c.Glow(
                c.Fill(std::vector<Poly>{Rect(x - 7, y - 0.35f, 14, 0.7f), Rect(x - 0.35f, y - 7, 0.7f, 14)}),
                [=](float px, float py) {
                    return Hex(0xfff6e0, fade * 0.6f * (1 - std::min(1.f, std::hypot(px - x, py - y) / 7)));
                });
        }
    }
    // The glow of the sun (or moon), then its disc.
    if (light.sunRadius > 0) {
        c.Spot(
            sun.x, sun.y, light.glowRadius,
            [&](float d) {
                // Alpha is 0.75 at the centre and falls steeply to zero at glowRadius.
                return WithAlpha(light.glowCol, 0.75f * std::pow(1 - d / light.glowRadius, 2.6f));
            },
            true);
        Mask disc = c.Fill(Ellipse(sun.x, sun.y, light.sunRadius, light.sunRadius));
        // An equal disc offset right and up is cut away, leaving a crescent lit on the lower left.
        if (light.moon)
            disc.Cut(c.Fill(Ellipse(sun.x + light.sunRadius * 0.55f, sun.y - light.sunRadius * 0.3f,
                                    light.sunRadius, light.sunRadius)));
        c.Draw(disc, light.sunCol);
    }
    // Long thin clouds low in the sky, lit from below at dusk.
    Cloud(c, l, 140, 212, 240, 0.85f, 1);
    Cloud(c, l, 520, 186, 200, 0.75f, 2);
    Cloud(c, l, 330, 252, 300, 0.7f, 3);

    // Far hills, in the haze.
    c.Draw(c.Fill(Under(FarHill, 480)), [&](float, float y) {
        // Up to 35% of the sky colour is mixed in near the crest, gone by y = 340.
        return Mix(l.far, Gradient(l.sky, 0.72f), 0.35f * (1 - Smooth(280, 340, y)));
    });
    c.Draw(c.Stroke(Crest(FarHill, -10, 650), 1.2f, false), WithAlpha(l.rim, 0.35f));
    // The middle hill and the town on it.
    c.Draw(c.Fill(Under(MidHill, 480)),
           [&](float, float y) { return Mix(l.mid, l.near, Smooth(330, 400, y)); });
    // Drawn between the mid and near hills, so the near hill hides the lower rows.
    Houses(c, l);
    // The near hill and its path climbing to the crest.
    c.Draw(c.Fill(Under(NearHill, 480)), [&](float x, float y) {
        // Centred noise, stretched horizontally, roughens the blend from near to nearLow.
        const float grass = Fbm(x / 60, y / 14, 7) - 0.5f;
        return Mix(l.near, l.nearLow, Clamp01(Smooth(NearHill(x), 480, y) * 0.9f + grass * 0.35f));
    });
    c.Draw(c.Stroke(Crest(NearHill, -10, 650), 1.6f, false), WithAlpha(l.rim, 0.55f));
    Path path;
    // One closed band from the bottom edge up to the crest at x = 418..428 and back. It is 82 px
    // wide at the bottom and about 10 at the top, so it recedes.
    path.Move(150, 480)
        .Cubic(250, 440, 250, 420, 340, 400)
        .Cubic(380, 392, 400, 390, 418, NearHill(418) + 2)
        .Line(428, NearHill(428) + 2)
        .Cubic(405, 398, 390, 406, 360, 412)
        .Cubic(290, 430, 300, 450, 232, 480)
        .Close();
    c.Draw(c.Fill(path.polys), [&](float x, float y) {
        // The path's alpha goes from 0.35 at the bottom edge to 0.9 at the crest.
        const float toward = Smooth(480, NearHill(x), y);
        return WithAlpha(l.path, 0.35f + 0.55f * toward);
    });
    for (int i = 0; i < 4; ++i) {
        // Lamps beside the path.
        const float t = (i + 0.5f) / 4;
        // The lamps sit 10 px above the path line; the 0.8 power eases their rise.
        const float x = Mix(250, 436, t), y = Mix(462, NearHill(436) + 2, std::pow(t, 0.8f)) - 10;
        // Posts shorten and glows shrink with t, so the farther lamps look smaller.
        c.Draw(c.Fill(Rect(x - 0.7f, y, 1.4f, 11 - 4 * t)), Mix(l.nearLow, Hex(0), 0.3f));
        if (l.lamps > 0)
            c.Spot(
                x, y, 16 - 6 * t, [&](float d) { return Hex(0xffe0a0, l.lamps * std::exp(-d * d / 14)); },
                true);
    }
    // Each base is a few px below the hill line, so the trunk sinks into the grass.
    Tree(c, l, 70, NearHill(70) + 6, 70, 3);
    Tree(c, l, 118, NearHill(118) + 8, 48, 4);
    Tree(c, l, 584, NearHill(584) + 6, 56, 5);
}

void DrawPetals(Canvas& c, float t, int count)
{
    for (int i = 0; i < count; ++i) {
        const float speed = 40 + 30 * Hash(i, 301);
        // Wrapping over 800 and shifting by 80 lets petals enter and leave beyond both edges of
        // the 640-px width.
        const float x = std::fmod(Hash(i, 302) * 800 + t * speed * 1.4f, 800) - 80;
        // y wraps over 560 minus 40, plus a 12 px sway.
        const float y = std::fmod(Hash(i, 303) * 560 + t * speed, 560) - 40 + 12 * std::sin(t * 2 + i);
        const float size = 6 + 5 * Hash(i, 304);
        const float turn = t * (1 + Hash(i, 305) * 2) + i;
        Path petal;
        const float cs = std::cos(turn), sn = std::sin(turn),
                    squash = 0.45f + 0.4f * std::abs(std::sin(turn * 1.7f));
        // Maps petal coordinates (u, v in −1..1) to the screen: v is squashed, then both are
        // rotated by `turn` and scaled by size.
        auto at = [&](float u, float v) {
            return P{x + (u * cs - v * squash * sn) * size, y + (u * sn + v * squash * cs) * size};
        };
        // A sakura petal: round sides and a notch at the tip.
        const P a = at(-1, 0), b = at(0.1f, -1), t1 = at(1, -0.3f), n = at(0.78f, 0), t2 = at(1, 0.3f),
                e = at(0.1f, 1);
        petal.Move(a.x, a.y)
            .Quad(b.x, b.y, t1.x, t1.y)
            .Line(n.x, n.y)
            .Line(t2.x, t2.y)
            .Quad(e.x, e.y, a.x, a.y)
            .Close();
        c.Draw(c.Fill(petal.polys), [&](float px, float) {
            // The colour runs left to right across the petal's span.
            return Mix(Hex(0xffd6e4, 0.92f), Hex(0xf4a6c4, 0.92f), Smooth(x - size, x + size, px));
        });
    }
}

} // namespace demoart
