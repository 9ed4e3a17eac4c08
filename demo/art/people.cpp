// Aoi and Ren from the waist up: flat colours with a shade and a light each, dark outlines, and
// faces whose brows, eyes and mouth change with the expression.
#include "art.h"

#include <algorithm>

namespace demoart {

namespace {

struct TLook
{
    bool girl;
    Col skin, skinShade, blush;
    Col hair, hairShade, hairLight;
    Col iris, irisDark;
    Col line; // outlines
};

struct TFace
{
    float innerBrow = 0, outerBrow = 0; // raised (negative) or lowered (positive), pixels
    float open = 1;                     // upper lid: 1 wide open .. 0.4 narrowed
    bool happyEyes = false;             // closed arcs
    float lookDown = 0;
    int mouth = 0; // 0 calm, 1 open smile, 2 frown, 3 angry
    float blush = 0;
    bool lidSlant = false; // angry: lids lower towards the nose
};

TFace FaceFor(const std::string& name)
{
    TFace f;
    if (name == "smile") f.happyEyes = true, f.mouth = 1, f.blush = 1, f.innerBrow = -3, f.outerBrow = -2;
    if (name == "sad") f.innerBrow = -7, f.outerBrow = 3, f.open = 0.78f, f.lookDown = 3, f.mouth = 2;
    if (name == "angry") f.innerBrow = 9, f.outerBrow = -4, f.open = 0.72f, f.mouth = 3, f.lidSlant = true;
    return f;
}

// Fills a shape and strokes its outline.
Mask Part(Canvas& c, const std::vector<Poly>& shape, const Paint& paint, Col line, float width = 1.8f)
{
    Mask m = c.Fill(shape);
    c.Draw(m, paint);
    c.Draw(c.Stroke(shape, width, true), line);
    return m;
}

Path FaceShape()
{
    Path p;
    p.Move(88, 118)
        .Cubic(86, 172, 116, 210, 150, 226)
        .Cubic(184, 210, 214, 172, 212, 118)
        .Cubic(212, 56, 88, 56, 88, 118)
        .Close();
    return p;
}

void Eye(Canvas& c, const TLook& look, const TFace& f, float cx, float cy, int side)
{
    // side -1: the left eye on the picture (the person's right), +1 the other.
    const float w = look.girl ? 17 : 16, h = look.girl ? 18 : 15;
    const Col lash = Mix(look.line, Hex(0x000000), 0.3f);
    if (f.happyEyes) {
        Path arc;
        arc.Move(cx - w, cy + 4).Quad(cx, cy - h * 0.9f, cx + w, cy + 4);
        c.Draw(c.Stroke(arc.polys, 3.6f, false), lash);
        return;
    }
    // The top lid: a curve from the inner to the outer corner, lower when narrowed, slanted when angry.
    const float top = cy - h * f.open;
    const float inner = cx - side * w, outer = cx + side * w;
    const float innerY = cy - h * 0.25f + (f.lidSlant ? 5 : 0) - (f.innerBrow < -4 ? 2 : 0);
    const float outerY = cy - h * 0.45f - (f.lidSlant ? 3 : 0) + (f.innerBrow < -4 ? 3 : 0);
    Path white;
    white.Move(inner, innerY)
        .Cubic(inner + side * w * 0.4f, top - 2, outer - side * w * 0.5f, top - 2, outer, outerY)
        .Cubic(outer, cy + h * 0.6f, inner + side * w * 0.4f, cy + h * 0.95f, inner, innerY)
        .Close();
    const Mask eye = c.Fill(white.polys);
    c.Draw(eye, [&](float, float y) { return Mix(Hex(0xd8dcef), Hex(0xffffff), Smooth(top, top + 10, y)); });
    // Iris, pupil and lights, inside the eye only.
    const float ix = cx + side * 1.5f, iy = cy + 2 + f.lookDown;
    const float irx = w * 0.62f, iry = h * 0.95f;
    Mask iris = c.Fill(Ellipse(ix, iy, irx, iry));
    iris.Keep(eye);
    c.Draw(iris, [&](float, float y) {
        const float t = Smooth(iy - iry, iy + iry * 0.8f, y);
        return Mix(look.irisDark, Mix(look.iris, Hex(0xffffff), 0.25f * Smooth(0.6f, 1, t)), t);
    });
    Mask pupil = c.Fill(Ellipse(ix, iy - 1, irx * 0.45f, iry * 0.5f));
    pupil.Keep(eye);
    c.Draw(pupil, Mix(look.irisDark, Hex(0), 0.5f));
    Mask ring = c.Stroke(Ellipse(ix, iy, irx, iry), 1.2f, true);
    ring.Keep(eye);
    c.Draw(ring, Mix(look.irisDark, Hex(0), 0.4f));
    Mask shine = c.Fill(std::vector<Poly>{Ellipse(ix - side * irx * 0.35f - 1, iy - iry * 0.4f, 3.6f, 4.6f),
                                          Ellipse(ix + side * irx * 0.4f, iy + iry * 0.45f, 1.8f, 1.8f)});
    shine.Keep(eye);
    c.Draw(shine, Hex(0xffffff));
    // The lid's shadow on the eye.
    Mask lidShade = c.Fill(Rect(cx - w - 2, top - 4, 2 * w + 4, 6));
    lidShade.Keep(eye);
    c.Draw(lidShade, Hex(0x30283a, 0.18f));
    // Lashes: a thick upper line with a flick at the outer corner, a thin lower one.
    Path upper;
    upper.Move(inner, innerY)
        .Cubic(inner + side * w * 0.4f, top - 2, outer - side * w * 0.5f, top - 2, outer, outerY)
        .Line(outer + side * (look.girl ? 5 : 2), outerY - (look.girl ? 3 : 1));
    c.Draw(c.Stroke(upper.polys, look.girl ? 4.2f : 3.4f, false), lash);
    Path lower;
    lower.Move(outer - side * w * 0.15f, cy + h * 0.45f)
        .Quad(cx + side * w * 0.2f, cy + h * 0.85f, cx - side * w * 0.45f, cy + h * 0.7f);
    c.Draw(c.Stroke(lower.polys, 1.3f, false), WithAlpha(lash, 0.7f));
}

void Features(Canvas& c, const TLook& look, const TFace& f)
{
    const float eyeY = 160;
    for (int side : {-1, 1}) {
        const float cx = 150 + side * 29;
        // Blush below the eyes.
        const float blush = look.girl ? 0.28f + 0.22f * f.blush : 0.22f * f.blush;
        if (blush > 0)
            c.Spot(
                cx + side * 6, eyeY + 24, 16,
                [&](float d) { return WithAlpha(look.blush, blush * (1 - d / 16)); }, false);
        Eye(c, look, f, cx, eyeY, side);
        // Brow: `inner` end nearer the nose.
        const float innerX = 150 + side * 12, outerX = 150 + side * 44;
        const float innerY = 130 + f.innerBrow, outerY = 131 + f.outerBrow;
        Path brow;
        // An arch when calm; nearly straight when the inner end moves.
        const float arch = std::abs(f.innerBrow) > 5 ? 1.5f : 4;
        brow.Move(innerX, innerY).Quad((innerX + outerX) / 2, (innerY + outerY) / 2 - arch, outerX, outerY);
        c.Draw(c.Stroke(brow.polys, look.girl ? 2.4f : 3.4f, false), Mix(look.hairShade, Hex(0), 0.35f));
    }
    // Nose: a small shade and a point.
    c.Draw(c.Stroke(Poly{{151, 180}, {149, 188}, {152, 189}}, 1.5f, false), WithAlpha(look.line, 0.55f));
    // Mouth.
    const Col lip = Mix(look.line, Hex(0x802020), 0.3f);
    Path m;
    switch (f.mouth) {
    case 0:
        m.Move(141, 203).Quad(150, 207, 159, 202);
        c.Draw(c.Stroke(m.polys, 2, false), lip);
        break;
    case 1: {
        m.Move(137, 199).Quad(150, 203, 163, 199).Cubic(161, 212, 139, 212, 137, 199).Close();
        const Mask mouth = c.Fill(m.polys);
        c.Draw(mouth, Hex(0x9a3a44));
        Mask tongue = c.Fill(Ellipse(150, 211, 8, 5));
        tongue.Keep(mouth);
        c.Draw(tongue, Hex(0xe87f86));
        c.Draw(c.Stroke(m.polys, 1.6f, true), lip);
        break;
    }
    case 2:
        m.Move(142, 208).Quad(150, 202, 158, 208);
        c.Draw(c.Stroke(m.polys, 2, false), lip);
        break;
    default: {
        // Teeth set, corners down.
        m.Move(135, 212).Quad(150, 196, 165, 212).Quad(150, 218, 135, 212).Close();
        const Mask mouth = c.Fill(m.polys);
        c.Draw(mouth, Hex(0x7a2a34));
        Mask teeth = c.Fill(Rect(130, 203, 40, 5));
        teeth.Keep(mouth);
        c.Draw(teeth, Hex(0xffffff));
        c.Draw(c.Stroke(m.polys, 1.6f, true), lip);
        break;
    }
    }
}

// The head and neck; returns the face's mask (for shadows cast on it).
Mask Head(Canvas& c, const TLook& look, bool ears)
{
    // Neck, shaded under the chin.
    Path neck;
    neck.Move(133, 200).Line(167, 200).Line(170, 262).Line(130, 262).Close();
    Part(
        c, neck.polys, [&](float, float y) { return Mix(look.skinShade, look.skin, Smooth(220, 250, y)); },
        look.line, 1.6f);
    if (ears)
        for (int side : {-1, 1}) {
            Part(
                c, {Ellipse(150 + side * 62, 160, 9, 15, side * 0.2f)},
                [&](float, float) { return look.skin; }, look.line, 1.6f);
            c.Draw(c.Stroke(Poly{{150 + side * 62.f, 152}, {150 + side * 64.f, 164}}, 1.4f, false),
                   WithAlpha(look.skinShade, 0.9f));
        }
    const Path face = FaceShape();
    return Part(
        c, face.polys,
        [&](float x, float y) {
            // A little shade towards the jaw on the far side.
            return Mix(look.skin, look.skinShade, 0.35f * Smooth(150, 215, x) * Smooth(150, 220, y));
        },
        look.line, 1.8f);
}

// A hair shape: crown over the head, its lower edge running from the right temple to the left one
// through alternate notches and strand tips, each stretch bowed a little.
Path HairShape(const std::vector<P>& edge, float left, float right, float low, float crown = 30)
{
    Path p;
    p.Move(left, low)
        .Cubic(left - 14, 70, 104, crown, 150, crown)
        .Cubic(196, crown, right + 14, 70, right, low);
    P from{right, low};
    for (size_t i = 0; i < edge.size(); ++i) {
        const P to = edge[i];
        const float dx = to.x - from.x, dy = to.y - from.y, len = std::max(1.f, std::hypot(dx, dy));
        const float bow = i % 2 ? -2.5f : 2.5f;
        p.Quad((from.x + to.x) / 2 + dy / len * bow, (from.y + to.y) / 2 - dx / len * bow, to.x, to.y);
        from = to;
    }
    p.Line(left, low);
    p.Close();
    return p;
}

// Lines between the strands: from near the crown down to the notches of the fringe's edge (the
// odd points of `edge`), or along the given curves.
void Strands(Canvas& c, const TLook& look, const Mask& hair, const std::vector<Poly>& lines)
{
    Mask m = c.Stroke(lines, 1.3f, false);
    m.Keep(hair);
    c.Draw(m, WithAlpha(Mix(look.hairShade, look.line, 0.4f), 0.7f));
}

std::vector<Poly> FringeStrands(const std::vector<P>& edge)
{
    std::vector<Poly> lines;
    for (size_t i = 1; i < edge.size(); i += 2) {
        const P n = edge[i];
        Path p;
        p.Move(150 + (n.x - 150) * 0.35f, 58)
            .Quad(150 + (n.x - 150) * 0.8f, (58 + n.y) / 2 - 6, n.x, n.y - 3);
        lines.push_back(p.polys[0]);
    }
    return lines;
}

Mask HairPaint(Canvas& c, const TLook& look, const Path& shape, const Mask* face)
{
    const Mask m = c.Fill(shape.polys);
    // Its shadow on the forehead first.
    if (face) {
        std::vector<Poly> shifted = shape.polys;
        for (Poly& poly : shifted)
            for (P& q : poly)
                q.y += 5, q.x += 2;
        Mask shade = c.Fill(shifted);
        shade.Keep(*face);
        c.Draw(shade, WithAlpha(look.skinShade, 0.7f));
    }
    c.Draw(m, [&](float x, float y) {
        const float t = Smooth(40, 200, y) * 0.6f + Smooth(120, 230, x) * 0.3f;
        return Mix(look.hair, look.hairShade, t);
    });
    // The ring of light across the crown.
    Path ring;
    ring.Move(96, 84).Quad(150, 52, 204, 84).Quad(150, 66, 96, 84).Close();
    Mask light = c.Fill(ring.polys);
    light.Keep(m);
    c.Draw(light, WithAlpha(look.hairLight, 0.75f));
    c.Draw(c.Stroke(shape.polys, 1.9f, true), look.line);
    return m;
}

// A cel shadow on the body: the far arm's side, and the head's shadow below the neck.
void Shade(Canvas& c, const Mask& body, Col col)
{
    Path side;
    side.Move(206, 262).Cubic(222, 300, 210, 380, 220, 440).Line(300, 440).Line(300, 262).Close();
    Mask m = c.Fill(side.polys);
    m.Add(c.Fill(Ellipse(150, 256, 40, 16)));
    m.Keep(body);
    c.Draw(m, col);
}

// Creases where the arms meet the body and across the waist.
void Folds(Canvas& c, const Mask& body, const TLook& look)
{
    std::vector<Poly> lines;
    Path a, b, d, e;
    a.Move(78, 330).Quad(86, 360, 82, 392);
    b.Move(222, 330).Quad(214, 360, 218, 392);
    d.Move(96, 420).Quad(112, 410, 126, 418);
    e.Move(176, 414).Quad(190, 406, 204, 416);
    for (Path* p : {&a, &b, &d, &e})
        lines.push_back(p->polys[0]);
    Mask m = c.Stroke(lines, 1.2f, false);
    m.Keep(body);
    c.Draw(m, WithAlpha(look.line, 0.3f));
}

void DrawPerson(Canvas& c, const TLook& look, const std::string& faceName, const std::function<void()>& back,
                const std::function<void()>& body, const std::function<void(const Mask&)>& hair)
{
    const TFace f = FaceFor(faceName);
    back();
    body();
    const Mask face = Head(c, look, !look.girl);
    Features(c, look, f);
    hair(face);
}

} // namespace

void DrawAoi(Canvas& c, const std::string& faceName)
{
    const TLook look{true,          Hex(0xffe6d8), Hex(0xf2bfae), Hex(0xff8f9a), Hex(0x3a3356),
                     Hex(0x1e1a30), Hex(0x8c86b8), Hex(0x6a4aa8), Hex(0x2a1a48), Hex(0x3a2838)};
    auto back = [&] {
        // Long hair behind the shoulders.
        Path h;
        h.Move(150, 40)
            .Cubic(70, 40, 58, 120, 62, 200)
            .Cubic(64, 280, 50, 340, 44, 392)
            .Quad(80, 404, 110, 380)
            .Line(190, 380)
            .Quad(220, 404, 256, 392)
            .Cubic(250, 340, 236, 280, 238, 200)
            .Cubic(242, 120, 230, 40, 150, 40)
            .Close();
        Part(
            c, h.polys,
            [&](float, float y) {
                return Mix(look.hairShade, Mix(look.hairShade, Hex(0), 0.2f), Smooth(200, 390, y));
            },
            look.line, 1.9f);
        std::vector<Poly> strands;
        for (int side : {-1, 1}) {
            Path p;
            p.Move(150 + side * 70, 120)
                .Cubic(150 + side * 84, 200, 150 + side * 80, 300, 150 + side * 96, 388);
            strands.push_back(p.polys[0]);
        }
        Strands(c, look, c.Fill(h.polys), strands);
    };
    auto body = [&] {
        // Blouse.
        Path torso;
        torso.Move(132, 250)
            .Cubic(110, 262, 66, 268, 54, 300)
            .Line(42, 440)
            .Line(258, 440)
            .Line(246, 300)
            .Cubic(234, 268, 190, 262, 168, 250)
            .Close();
        const Mask blouse = Part(
            c, torso.polys,
            [&](float x, float) { return Mix(Hex(0xfbfbff), Hex(0xc9cde0), Smooth(150, 250, x) * 0.8f); },
            look.line);
        Shade(c, blouse, Hex(0x7a80a8, 0.3f));
        Folds(c, blouse, look);
        // Arms along the sides.
        c.Draw(c.Stroke(Poly{{72, 318}, {70, 440}}, 1.6f, false), WithAlpha(look.line, 0.7f));
        c.Draw(c.Stroke(Poly{{228, 318}, {230, 440}}, 1.6f, false), WithAlpha(look.line, 0.7f));
        c.Draw(c.Stroke(Poly{{120, 400}, {150, 396}, {180, 400}}, 1.2f, false), WithAlpha(look.line, 0.35f));
        // The sailor collar with its white lines, open in a V over the chest.
        Path collar;
        collar.Move(126, 250)
            .Cubic(104, 262, 70, 270, 58, 298)
            .Line(78, 316)
            .Line(150, 346)
            .Line(222, 316)
            .Line(242, 298)
            .Cubic(230, 270, 196, 262, 174, 250)
            .Line(150, 318)
            .Close();
        const Mask col = Part(
            c, collar.polys,
            [&](float x, float) { return Mix(Hex(0x2c4580), Hex(0x1c2c58), Smooth(150, 240, x) * 0.8f); },
            look.line);
        Path stripe;
        stripe.Move(66, 300).Line(82, 310).Line(150, 337).Line(218, 310).Line(234, 300);
        Mask lines = c.Stroke(stripe.polys, 2.2f, false);
        lines.Keep(col);
        c.Draw(lines, Hex(0xf4f4fa));
        // Neck opening's shade and the red scarf tied in a bow.
        Path bowL, bowR, tails;
        bowL.Move(150, 328).Cubic(136, 314, 118, 318, 120, 332).Cubic(122, 344, 138, 342, 150, 334).Close();
        bowR.Move(150, 328).Cubic(164, 314, 182, 318, 180, 332).Cubic(178, 344, 162, 342, 150, 334).Close();
        tails.Move(144, 334)
            .Line(132, 380)
            .Line(142, 374)
            .Line(150, 382)
            .Line(158, 374)
            .Line(168, 380)
            .Line(156, 334)
            .Close();
        const Col red = Hex(0xd8434f), redShade = Hex(0xa82a3a);
        Part(
            c, tails.polys, [&](float x, float) { return Mix(red, redShade, Smooth(145, 165, x)); },
            look.line, 1.5f);
        Part(
            c, bowL.polys, [&](float, float y) { return Mix(red, redShade, Smooth(320, 342, y)); }, look.line,
            1.5f);
        Part(
            c, bowR.polys, [&](float, float y) { return Mix(red, redShade, Smooth(320, 342, y)); }, look.line,
            1.5f);
        Part(
            c, {Ellipse(150, 331, 6, 6)}, [&](float, float) { return redShade; }, look.line, 1.5f);
    };
    auto hair = [&](const Mask& face) {
        // Side locks falling in front of the shoulders, then the fringe.
        for (int side : {-1, 1}) {
            Path lock;
            const float x = 150 + side * 64;
            lock.Move(x - side * 4, 110)
                .Cubic(x + side * 14, 180, x + side * 6, 260, x + side * 18, 330)
                .Quad(x + side * 8, 318, x - side * 6, 300)
                .Cubic(x - side * 10, 240, x - side * 14, 180, x - side * 18, 130)
                .Close();
            const Mask m = HairPaint(c, look, lock, nullptr);
            Path strand;
            strand.Move(x - side * 6, 140).Cubic(x + side * 2, 200, x - side * 2, 260, x + side * 10, 318);
            Strands(c, look, m, strand.polys);
        }
        const std::vector<P> edge = {{212, 150}, {204, 98},  {196, 130}, {186, 92},  {176, 126},
                                     {166, 90},  {156, 128}, {146, 88},  {134, 126}, {126, 92},
                                     {114, 128}, {106, 96},  {96, 134},  {92, 104},  {88, 150}};
        const Path fringe = HairShape(edge, 84, 216, 150);
        Strands(c, look, HairPaint(c, look, fringe, &face), FringeStrands(edge));
    };
    DrawPerson(c, look, faceName, back, body, hair);
}

void DrawRen(Canvas& c, const std::string& faceName)
{
    const TLook look{false,         Hex(0xfbe0cf), Hex(0xe8b49c), Hex(0xf59a90), Hex(0xe9c68e),
                     Hex(0xb88a56), Hex(0xfff1cc), Hex(0x3f8a8c), Hex(0x15404a), Hex(0x3a2a2a)};
    auto back = [] {};
    auto body = [&] {
        // A zipped jacket over a white shirt.
        Path torso;
        torso.Move(134, 248)
            .Cubic(108, 262, 58, 266, 46, 300)
            .Line(34, 440)
            .Line(266, 440)
            .Line(254, 300)
            .Cubic(242, 266, 192, 262, 166, 248)
            .Close();
        const Col jacket = Hex(0x4a6e96), jacketShade = Hex(0x2f4a6c);
        const Mask coat = Part(
            c, torso.polys,
            [&](float x, float y) {
                return Mix(jacket, jacketShade,
                           Clamp01(Smooth(150, 260, x) * 0.8f + Smooth(380, 440, y) * 0.2f));
            },
            look.line);
        Shade(c, coat, Hex(0x10203a, 0.35f));
        Folds(c, coat, look);
        Path shirt;
        shirt.Move(134, 252).Line(166, 252).Line(158, 320).Line(150, 440).Line(142, 320).Close();
        Part(
            c, shirt.polys,
            [&](float x, float) { return Mix(Hex(0xf6f6f2), Hex(0xd0d0cc), Smooth(146, 162, x)); }, look.line,
            1.5f);
        // Collar standing up on both sides.
        for (int side : {-1, 1}) {
            Path collar;
            collar.Move(150 + side * 16, 246)
                .Line(150 + side * 38, 250)
                .Line(150 + side * 34, 282)
                .Line(150 + side * 12, 300)
                .Close();
            Part(
                c, collar.polys, [&](float, float) { return side < 0 ? Hex(0x5a80aa) : jacketShade; },
                look.line, 1.6f);
        }
        // Zip, seams and pockets.
        c.Draw(c.Stroke(Poly{{160, 300}, {156, 440}}, 2, false), Hex(0xd8d8d0));
        c.Draw(c.Stroke(Poly{{72, 316}, {70, 440}}, 1.6f, false), WithAlpha(look.line, 0.7f));
        c.Draw(c.Stroke(Poly{{228, 316}, {230, 440}}, 1.6f, false), WithAlpha(look.line, 0.7f));
        c.Draw(c.Stroke(Poly{{92, 404}, {126, 398}}, 1.6f, false), WithAlpha(look.line, 0.6f));
        c.Draw(c.Stroke(Poly{{176, 398}, {210, 404}}, 1.6f, false), WithAlpha(look.line, 0.6f));
        c.Draw(c.Fill(Rect(100, 352, 22, 6)), Hex(0xf2c14e));
    };
    auto hair = [&](const Mask& face) {
        // Short, light and a little untidy: a few large points over the forehead and at the sides.
        // Points over the ears and at the back first, under the crown.
        Path spikes;
        spikes.Move(216, 112).Line(230, 146).Line(214, 140).Close();
        spikes.Move(84, 112).Line(70, 146).Line(86, 140).Close();
        HairPaint(c, look, spikes, nullptr);
        const std::vector<P> edge = {{218, 152}, {206, 104}, {198, 134}, {184, 96},  {170, 128},
                                     {160, 92},  {146, 126}, {134, 94},  {122, 130}, {110, 100},
                                     {96, 136},  {90, 108},  {82, 152}};
        const Path fringe = HairShape(edge, 80, 220, 152, 26);
        Strands(c, look, HairPaint(c, look, fringe, &face), FringeStrands(edge));
    };
    DrawPerson(c, look, faceName, back, body, hair);
}

} // namespace demoart
