#pragma once
// The demo's drawing surface: shapes are filled at a multiple of the picture's size (binary
// coverage) and averaged down when the picture is written, which gives smooth edges without an
// anti-aliasing rasteriser. Coordinates are always the written picture's pixels.
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace demoart {

struct Col
{
    float r = 0, g = 0, b = 0, a = 1;
};

// 0xRRGGBB (as colour pickers write it).
inline Col Hex(uint32_t rgb, float a = 1)
{
    return {((rgb >> 16) & 255) / 255.f, ((rgb >> 8) & 255) / 255.f, (rgb & 255) / 255.f, a};
}
inline float Mix(float a, float b, float t)
{
    return a + (b - a) * t;
}
inline Col Mix(const Col& a, const Col& b, float t)
{
    return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t), Mix(a.a, b.a, t)};
}
inline float Clamp01(float v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}
inline float Smooth(float e0, float e1, float x)
{
    const float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
inline Col WithAlpha(Col c, float a)
{
    c.a = a;
    return c;
}
// Colour stops at positions 0..1 (ascending).
struct Stop
{
    float at;
    Col col;
};
Col Gradient(const std::vector<Stop>& stops, float t);
// Smooth value noise in 0..1, and a sum of octaves of it.
float Noise(float x, float y, uint32_t seed);
float Fbm(float x, float y, uint32_t seed, int octaves = 4);
// A repeatable pseudo-random number in 0..1.
float Hash(uint32_t a, uint32_t b = 0);

struct P
{
    float x = 0, y = 0;
};
using Poly = std::vector<P>;

// Outlines made of lines and curves, flattened into polygons.
class Path
{
  public:
    Path& Move(float x, float y);
    Path& Line(float x, float y);
    Path& Quad(float cx, float cy, float x, float y);
    Path& Cubic(float c1x, float c1y, float c2x, float c2y, float x, float y);
    Path& Close();
    std::vector<Poly> polys;
};
Poly Ellipse(float cx, float cy, float rx, float ry, float rotate = 0);
Poly RoundRect(float x, float y, float w, float h, float r);
Poly Rect(float x, float y, float w, float h);

// Covered samples of the surface, in its sample grid.
struct Mask
{
    int W = 0, H = 0;
    std::vector<uint8_t> bits;
    int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0; // bounds of what may be covered, in samples
    Mask& Add(const Mask& other);
    Mask& Cut(const Mask& other);
    Mask& Keep(const Mask& other); // intersection
    // Every sample within `radius` samples of a covered one.
    Mask Grown(float radius) const;
};

using Paint = std::function<Col(float x, float y)>;

class Canvas
{
  public:
    // `scale`: picture pixels per unit of the coordinates given (a smaller copy of a drawing).
    Canvas(int width, int height, int samples, float scale = 1);
    int Width() const { return w_; }
    int Height() const { return h_; }

    Mask Fill(const std::vector<Poly>& polys) const; // the union of the polygons
    Mask Fill(const Poly& poly) const { return Fill(std::vector<Poly>{poly}); }
    Mask Stroke(const std::vector<Poly>& polys, float width, bool closed) const;
    Mask Stroke(const Poly& poly, float width, bool closed) const
    {
        return Stroke(std::vector<Poly>{poly}, width, closed);
    }
    Mask All() const;
    // Everything within `radius` pixels of the mask: an outline around a shape.
    Mask Grow(const Mask& mask, float radius) const { return mask.Grown(radius * k_); }
    // Glyph coverage (rows of bytes, rendered at the sample size) with its top left at (x, y).
    Mask Coverage(const std::vector<uint8_t>& coverage, int width, int height, float x, float y) const;
    int Samples() const { return s_; }

    void Draw(const Mask& mask, const Paint& paint);
    void Draw(const Mask& mask, Col col)
    {
        Draw(mask, [col](float, float) { return col; });
    }
    void Draw(const Canvas& other, float x, float y); // over, at a whole number of samples
    // Lighter where the paint's alpha is (screen blend): glows and light beams.
    void Glow(const Mask& mask, const Paint& paint);
    // A round spot: `shade(d)` gives the colour at d pixels from the centre, out to `radius`.
    void Spot(float x, float y, float radius, const std::function<Col(float d)>& shade, bool glow);

    // The picture, averaged down and dithered: 8-bit RGBA rows.
    std::vector<uint8_t> Rgba() const;
    bool SavePng(const std::string& path, bool alpha) const;

  private:
    int w_, h_, s_, W_, H_;
    float k_;             // samples per coordinate unit
    std::vector<Col> px_; // premultiplied
};

} // namespace demoart
