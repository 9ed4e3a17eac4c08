/*
 * Rasterises vector shapes into a supersampled canvas of premultiplied colour and writes it out as
 * 8-bit RGBA or PNG. Path, Ellipse, RoundRect and Rect build polygons in picture coordinates;
 * Canvas::Fill and Stroke scale them by k_ onto the sample grid and turn them into Masks, one byte
 * per sample with a bounding box X0..X1, Y0..Y1 whose ends are exclusive. Masks combine through
 * Add, Cut, Keep and Grown, then Draw or Glow paints their set samples with a Paint evaluated at
 * each sample centre. Every mask handed to a canvas must share that canvas's W_ by H_ grid, since
 * rows are indexed with the canvas's width.
 */
#include "canvas.h"

#include "graphics/picture.h"
#include "graphics/png.h"

#include <algorithm>
#include <fstream>
#include <limits>

namespace demoart {

// Piecewise-linear lookup over stops in rising order: t at or before the first stop, or past the
// last, takes that end's colour; otherwise it mixes stop i-1 and the first stop i at or above t.
// Equal positions never divide by zero, because reaching stop i means t is already above stop i-1.
// With stops at 0 and 1 and t = 0.25, the fraction is 0.25.
Col Gradient(const std::vector<Stop>& stops, float t)
{
    if (t <= stops.front().at) return stops.front().col;
    for (size_t i = 1; i < stops.size(); ++i)
        if (t <= stops[i].at)
            return Mix(stops[i - 1].col, stops[i].col,
                       (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at));
    return stops.back().col;
}

// Repeatable pseudo-random value in [0, 1): the low 24 bits of the scrambled word divided by 2^24,
// which a float represents exactly.
float Hash(uint32_t a, uint32_t b)
{
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return (h & 0xFFFFFF) / float(0x1000000);
}

// Value noise: the four lattice corners around (x, y) get hashed values, blended with smoothstep
// weights 3t² - 2t³ so the surface is continuous and flat at lattice points. Floor then the int32
// cast keeps negative coordinates on the right cell; x = 2.5 gives cell 2, tx 0.5, sx 0.5. The
// seed shifts the x index, so each seed reads a different lattice.
float Noise(float x, float y, uint32_t seed)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const auto ix = uint32_t(int32_t(fx)), iy = uint32_t(int32_t(fy));
    const float tx = x - fx, ty = y - fy;
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    auto corner = [&](uint32_t dx, uint32_t dy) { return Hash(ix + dx + seed * 7919u, iy + dy); };
    return Mix(Mix(corner(0, 0), corner(1, 0), sx), Mix(corner(0, 1), corner(1, 1), sx), sy);
}

// Sum of octaves, each at half the amplitude and 2.03 times the frequency with its own seed;
// dividing by the summed amplitudes keeps the result in Noise's range. octaves must be at least 1,
// or norm stays zero.
float Fbm(float x, float y, uint32_t seed, int octaves)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * Noise(x, y, seed + uint32_t(i));
        norm += amp;
        amp *= 0.5f;
        x *= 2.03f;
        y *= 2.03f;
    }
    return sum / norm;
}

// Starts a new polyline; Line, Quad, Cubic and Close all extend the last one, so Move must come
// first.
Path& Path::Move(float x, float y)
{
    polys.push_back({{x, y}});
    return *this;
}

Path& Path::Line(float x, float y)
{
    polys.back().push_back({x, y});
    return *this;
}

// Appends 16 points of the quadratic curve from the current point; the start point is not
// repeated, as i begins at 1.
Path& Path::Quad(float cx, float cy, float x, float y)
{
    const P a = polys.back().back();
    for (int i = 1; i <= 16; ++i) {
        const float t = i / 16.f, u = 1 - t;
        polys.back().push_back(
            {u * u * a.x + 2 * u * t * cx + t * t * x, u * u * a.y + 2 * u * t * cy + t * t * y});
    }
    return *this;
}

// Same as Quad with 24 points for the cubic curve.
Path& Path::Cubic(float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    const P a = polys.back().back();
    for (int i = 1; i <= 24; ++i) {
        const float t = i / 24.f, u = 1 - t;
        const float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        polys.back().push_back(
            {w0 * a.x + w1 * c1x + w2 * c2x + w3 * x, w0 * a.y + w1 * c1y + w2 * c2y + w3 * y});
    }
    return *this;
}

// Repeats the first point so Stroke's open mode draws the closing segment; Fill joins last to
// first on its own.
Path& Path::Close()
{
    if (polys.back().size() > 1) polys.back().push_back(polys.back().front());
    return *this;
}

// Point count grows with the radii in picture units and is clamped to 24..160, so rx + ry = 10
// gives 15, raised to 24. The outline is rotated by `rotate` radians about the centre and left
// unclosed.
Poly Ellipse(float cx, float cy, float rx, float ry, float rotate)
{
    Poly poly;
    const int n = std::clamp(int((rx + ry) * 1.5f), 24, 160);
    const float c = std::cos(rotate), s = std::sin(rotate);
    for (int i = 0; i < n; ++i) {
        const float t = 6.2831853f * i / n;
        const float x = rx * std::cos(t), y = ry * std::sin(t);
        poly.push_back({cx + x * c - y * s, cy + x * s + y * c});
    }
    return poly;
}

// Four quarter arcs of 9 points each, around the corners top-right, top-left, bottom-left,
// bottom-right; r is first cut to half the shorter side, so the arcs never cross.
Poly RoundRect(float x, float y, float w, float h, float r)
{
    Poly poly;
    r = std::min({r, w / 2, h / 2});
    const float cx[] = {x + w - r, x + r, x + r, x + w - r}, cy[] = {y + r, y + r, y + h - r, y + h - r};
    for (int corner = 0; corner < 4; ++corner)
        for (int i = 0; i <= 8; ++i) {
            const float t = 1.5707963f * (corner + i / 8.f);
            poly.push_back({cx[corner] + r * std::cos(t), cy[corner] - r * std::sin(t)});
        }
    return poly;
}

Poly Rect(float x, float y, float w, float h)
{
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

// Union into this mask; the box grows to cover both, and an empty box is replaced by the other's.
Mask& Mask::Add(const Mask& other)
{
    for (int y = other.Y0; y < other.Y1; ++y)
        for (int x = other.X0; x < other.X1; ++x)
            bits[size_t(y) * W + x] |= other.bits[size_t(y) * W + x];
    if (other.X1 > other.X0 && other.Y1 > other.Y0) {
        if (X1 <= X0 || Y1 <= Y0) {
            X0 = other.X0, Y0 = other.Y0, X1 = other.X1, Y1 = other.Y1;
        } else {
            X0 = std::min(X0, other.X0), Y0 = std::min(Y0, other.Y0);
            X1 = std::max(X1, other.X1), Y1 = std::max(Y1, other.Y1);
        }
    }
    return *this;
}

// Clears samples set in other, only inside the overlap of both boxes; the box is left as it was,
// so it may no longer be tight.
Mask& Mask::Cut(const Mask& other)
{
    for (int y = std::max(Y0, other.Y0); y < std::min(Y1, other.Y1); ++y)
        for (int x = std::max(X0, other.X0); x < std::min(X1, other.X1); ++x)
            bits[size_t(y) * W + x] &= uint8_t(!other.bits[size_t(y) * W + x]);
    return *this;
}

// Intersection: ANDs over this box, then shrinks the box to the overlap, with X1 and Y1 held at or
// above X0 and Y0 so a disjoint pair ends with an empty box.
Mask& Mask::Keep(const Mask& other)
{
    for (int y = Y0; y < Y1; ++y)
        for (int x = X0; x < X1; ++x)
            bits[size_t(y) * W + x] &= other.bits[size_t(y) * W + x];
    X0 = std::max(X0, other.X0), Y0 = std::max(Y0, other.Y0);
    X1 = std::max(X0, std::min(X1, other.X1)), Y1 = std::max(Y0, std::min(Y1, other.Y1));
    return *this;
}

namespace {

// Squared distance to the nearest zero of f along one line (Felzenszwalb and Huttenlocher).
void Distance1d(const float* f, float* d, int n, std::vector<int>& v, std::vector<float>& z)
{
    // Builds the lower envelope of the parabolas (q - p)² + f[p]: v holds the vertices kept, z the
    // positions where each takes over. v needs n entries and z n + 1.
    int k = 0;
    v[0] = 0;
    z[0] = -std::numeric_limits<float>::infinity();
    z[1] = std::numeric_limits<float>::infinity();
    for (int q = 1; q < n; ++q) {
        float s;
        while (true) {
            // Where the parabola from q meets the one at v[k]; while that point is not right of
            // z[k], the parabola at v[k] is hidden and dropped.
            s = ((f[q] + float(q) * q) - (f[v[k]] + float(v[k]) * v[k])) / (2.f * q - 2.f * v[k]);
            if (s > z[k] || k == 0) break;
            --k;
        }
        if (s <= z[k]) {
            v[k] = q;
            z[k + 1] = std::numeric_limits<float>::infinity();
            continue;
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = std::numeric_limits<float>::infinity();
    }
    k = 0;
    // Second pass walks the boundaries to find the parabola lowest at each q.
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < q)
            ++k;
        d[q] = float(q - v[k]) * float(q - v[k]) + f[v[k]];
    }
}

} // namespace

// Exact Euclidean dilation by `radius` in samples, not picture units: a column pass then a row
// pass of Distance1d give each sample its squared distance to the nearest set sample. Unset
// samples start at 1e12, so a column with no set sample stays far beyond any radius.
Mask Mask::Grown(float radius) const
{
    const float big = 1e12f;
    std::vector<float> grid(bits.size());
    for (size_t i = 0; i < bits.size(); ++i)
        grid[i] = bits[i] ? 0 : big;
    const int n = std::max(W, H);
    std::vector<float> f(n), d(n), z(n + 1);
    std::vector<int> v(n);
    for (int x = 0; x < W; ++x) {
        for (int y = 0; y < H; ++y)
            f[y] = grid[size_t(y) * W + x];
        Distance1d(f.data(), d.data(), H, v, z);
        for (int y = 0; y < H; ++y)
            grid[size_t(y) * W + x] = d[y];
    }
    Mask out = *this;
    // The box widens by ceil(radius) + 1, clamped to the grid; radius 2.5 grows it by 4.
    const int grow = int(std::ceil(radius)) + 1;
    out.X0 = std::max(0, X0 - grow), out.Y0 = std::max(0, Y0 - grow);
    out.X1 = std::min(W, X1 + grow), out.Y1 = std::min(H, Y1 + grow);
    const float r2 = radius * radius;
    for (int y = 0; y < H; ++y) {
        Distance1d(&grid[size_t(y) * W], d.data(), W, v, z);
        for (int x = 0; x < W; ++x)
            out.bits[size_t(y) * W + x] = d[x] <= r2;
    }
    return out;
}

// w_ and h_ are output pixels, W_ and H_ the sample grid, and k_ maps picture coordinates to
// samples. Width 1280 with samples 2 and scale 2 gives k_ = 4, so picture x 640 lands on sample
// 2560, the grid's right edge. Pixels start transparent.
Canvas::Canvas(int width, int height, int samples, float scale)
    : w_(width), h_(height), s_(samples), W_(width * samples), H_(height * samples), k_(samples * scale),
      px_(size_t(W_) * H_, Col{0, 0, 0, 0})
{
}

Mask Canvas::All() const
{
    return Mask{W_, H_, std::vector<uint8_t>(size_t(W_) * H_, 1), 0, 0, W_, H_};
}

// Scan conversion with the nonzero winding rule, testing each sample at its centre y + 0.5.
Mask Canvas::Fill(const std::vector<Poly>& polys) const
{
    Mask m{W_, H_, std::vector<uint8_t>(size_t(W_) * H_, 0)};
    struct Edge
    {
        float y0, y1, x0, slope;
        int dir;
    };
    std::vector<std::vector<Edge>> starting(H_ + 1);
    for (const Poly& poly : polys) {
        // Every polygon counted the same way round, so several make their union (holes are cut).
        float area = 0;
        for (size_t i = 0; i < poly.size(); ++i)
            area += poly[i].x * poly[(i + 1) % poly.size()].y - poly[(i + 1) % poly.size()].x * poly[i].y;
        const int turn = area < 0 ? -1 : 1;
        for (size_t i = 0; i < poly.size(); ++i) {
            P a = poly[i], b = poly[(i + 1) % poly.size()];
            a.x *= k_, a.y *= k_, b.x *= k_, b.y *= k_;
            // Horizontal edges cross no row centre and add nothing to the winding.
            if (a.y == b.y) continue;
            int dir = turn;
            // Edges are stored top-down; dir keeps the original direction so winding still counts
            // correctly.
            if (a.y > b.y) std::swap(a, b), dir = -turn;
            // First row whose centre is at or below the top: a.y = 3.2 gives ceil(2.7) = 3, centre
            // 3.5. Tops above the grid clamp to row 0, and x is still taken from the true top.
            const int first = std::max(0, int(std::ceil(a.y - 0.5f)));
            if (first >= H_ || b.y <= 0) continue;
            starting[first].push_back({a.y, b.y, a.x, (b.x - a.x) / (b.y - a.y), dir});
        }
    }
    std::vector<Edge> active;
    std::vector<std::pair<float, int>> cross;
    // The box starts inverted so the first span sets it through min and max.
    m.X0 = W_, m.Y0 = H_;
    for (int y = 0; y < H_; ++y) {
        if (active.empty() && starting[y].empty()) continue;
        const float yc = y + 0.5f;
        active.insert(active.end(), starting[y].begin(), starting[y].end());
        // Edges are half-open in y, so a vertex shared by two edges is counted once.
        std::erase_if(active, [yc](const Edge& e) { return e.y1 <= yc; });
        cross.clear();
        for (const Edge& e : active)
            if (e.y0 <= yc) cross.push_back({e.x0 + (yc - e.y0) * e.slope, e.dir});
        std::sort(cross.begin(), cross.end());
        int winding = 0;
        uint8_t* row = &m.bits[size_t(y) * W_];
        // Between consecutive crossings with nonzero winding, samples whose centres fall in the
        // span are set: crossings 2.3 and 5.6 give x0 = 2 and x1 = 6, centres 2.5 to 5.5.
        for (size_t i = 0; i + 1 < cross.size(); ++i) {
            winding += cross[i].second;
            if (!winding) continue;
            const int x0 = std::max(0, int(std::ceil(cross[i].first - 0.5f)));
            const int x1 = std::min(W_, int(std::ceil(cross[i + 1].first - 0.5f)));
            if (x0 >= x1) continue;
            std::fill(row + x0, row + x1, 1);
            m.X0 = std::min(m.X0, x0), m.X1 = std::max(m.X1, x1);
            m.Y0 = std::min(m.Y0, y), m.Y1 = y + 1;
        }
    }
    // A fill that set nothing ends with the all-zero box.
    if (m.X1 <= m.X0) m.X0 = m.Y0 = m.X1 = m.Y1 = 0;
    return m;
}

// Round caps and joins: a disc of half the width at every vertex plus a quad along each segment,
// all merged by Fill's winding. Open polylines stop after the last vertex's disc; zero-length
// segments keep only the disc.
Mask Canvas::Stroke(const std::vector<Poly>& polys, float width, bool closed) const
{
    const float hw = width / 2;
    std::vector<Poly> pieces;
    for (const Poly& poly : polys) {
        const size_t n = poly.size();
        for (size_t i = 0; i < n; ++i) {
            pieces.push_back(Ellipse(poly[i].x, poly[i].y, hw, hw));
            if (i + 1 == n && !closed) break;
            const P a = poly[i], b = poly[(i + 1) % n];
            const float dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
            if (len < 1e-4f) continue;
            const float nx = -dy / len * hw, ny = dx / len * hw;
            pieces.push_back(
                {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}});
        }
    }
    return Fill(pieces);
}

// Places an 8-bit coverage bitmap one texel per sample, unscaled, with its corner at picture (x,
// y); texels of 128 or more set the sample, and those off the grid are dropped.
Mask Canvas::Coverage(const std::vector<uint8_t>& coverage, int width, int height, float x, float y) const
{
    Mask m{W_, H_, std::vector<uint8_t>(size_t(W_) * H_, 0)};
    const int ox = int(std::lround(x * k_)), oy = int(std::lround(y * k_));
    m.X0 = std::clamp(ox, 0, W_), m.Y0 = std::clamp(oy, 0, H_);
    m.X1 = std::clamp(ox + width, 0, W_), m.Y1 = std::clamp(oy + height, 0, H_);
    for (int gy = 0; gy < height; ++gy)
        for (int gx = 0; gx < width; ++gx) {
            const int X = ox + gx, Y = oy + gy;
            if (X < 0 || Y < 0 || X >= W_ || Y >= H_) continue;
            if (coverage[size_t(gy) * width + gx] >= 128) m.bits[size_t(Y) * W_ + X] = 1;
        }
    return m;
}

// Source-over of a straight-alpha paint onto premultiplied pixels. The paint is sampled at the
// sample centre in picture units: with k_ = 4, sample x 10 is read at 2.625.
void Canvas::Draw(const Mask& mask, const Paint& paint)
{
    const float inv = 1.f / k_;
    for (int y = mask.Y0; y < mask.Y1; ++y) {
        const uint8_t* row = &mask.bits[size_t(y) * W_];
        for (int x = mask.X0; x < mask.X1; ++x) {
            if (!row[x]) continue;
            const Col c = paint((x + 0.5f) * inv, (y + 0.5f) * inv);
            const float a = Clamp01(c.a);
            Col& d = px_[size_t(y) * W_ + x];
            d.r = c.r * a + d.r * (1 - a);
            d.g = c.g * a + d.g * (1 - a);
            d.b = c.b * a + d.b * (1 - a);
            d.a = a + d.a * (1 - a);
        }
    }
}

// Light adds toward 1 without passing it: a channel at 0.5 under paint 1 with alpha 1 becomes 1.
void Canvas::Glow(const Mask& mask, const Paint& paint)
{
    const float inv = 1.f / k_;
    for (int y = mask.Y0; y < mask.Y1; ++y) {
        const uint8_t* row = &mask.bits[size_t(y) * W_];
        for (int x = mask.X0; x < mask.X1; ++x) {
            if (!row[x]) continue;
            const Col c = paint((x + 0.5f) * inv, (y + 0.5f) * inv);
            const float a = Clamp01(c.a);
            Col& d = px_[size_t(y) * W_ + x];
            // Screen on premultiplied colour; coverage grows as light adds.
            d.r = d.r + c.r * a * (1 - d.r);
            d.g = d.g + c.g * a * (1 - d.g);
            d.b = d.b + c.b * a * (1 - d.b);
            d.a = a + d.a * (1 - a);
        }
    }
}

// Radial fill: shade gets the distance from the centre in picture units, and samples beyond radius
// are skipped. glow picks screen or over for colour; alpha composites the same either way.
void Canvas::Spot(float cx, float cy, float radius, const std::function<Col(float d)>& shade, bool glow)
{
    const float inv = 1.f / k_;
    const int x0 = std::max(0, int((cx - radius) * k_)), x1 = std::min(W_, int((cx + radius) * k_) + 1);
    const int y0 = std::max(0, int((cy - radius) * k_)), y1 = std::min(H_, int((cy + radius) * k_) + 1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const float d = std::hypot((x + 0.5f) * inv - cx, (y + 0.5f) * inv - cy);
            if (d > radius) continue;
            const Col c = shade(d);
            const float a = Clamp01(c.a);
            Col& t = px_[size_t(y) * W_ + x];
            if (glow) {
                t.r += c.r * a * (1 - t.r), t.g += c.g * a * (1 - t.g), t.b += c.b * a * (1 - t.b);
            } else {
                t.r = c.r * a + t.r * (1 - a), t.g = c.g * a + t.g * (1 - a), t.b = c.b * a + t.b * (1 - a);
            }
            t.a = a + t.a * (1 - a);
        }
}

// Composites another canvas's premultiplied pixels sample for sample at an offset rounded onto
// this grid; nothing is rescaled, so other's k_ plays no part.
void Canvas::Draw(const Canvas& other, float x, float y)
{
    const int ox = int(std::lround(x * k_)), oy = int(std::lround(y * k_));
    for (int sy = 0; sy < other.H_; ++sy) {
        const int Y = oy + sy;
        if (Y < 0 || Y >= H_) continue;
        for (int sx = 0; sx < other.W_; ++sx) {
            const int X = ox + sx;
            if (X < 0 || X >= W_) continue;
            const Col& c = other.px_[size_t(sy) * other.W_ + sx];
            Col& d = px_[size_t(Y) * W_ + X];
            d.r = c.r + d.r * (1 - c.a);
            d.g = c.g + d.g * (1 - c.a);
            d.b = c.b + d.b * (1 - c.a);
            d.a = c.a + d.a * (1 - c.a);
        }
    }
}

// Box-filters each s_ by s_ block into one pixel. Colour is divided by summed alpha, undoing the
// premultiply; fully transparent pixels come out black. A 4x4 ordered offset from 1/32 to 31/32 is
// added before truncation, so alpha 0.5 gives 127 or 128 by position.
std::vector<uint8_t> Canvas::Rgba() const
{
    static const float Bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<uint8_t> out(size_t(w_) * h_ * 4);
    const float n = float(s_ * s_);
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            Col sum{0, 0, 0, 0};
            for (int sy = 0; sy < s_; ++sy)
                for (int sx = 0; sx < s_; ++sx) {
                    const Col& c = px_[size_t(y * s_ + sy) * W_ + x * s_ + sx];
                    sum.r += c.r, sum.g += c.g, sum.b += c.b, sum.a += c.a;
                }
            const float a = sum.a / n;
            const float dither = (Bayer[y & 3][x & 3] + 0.5f) / 16.f;
            uint8_t* o = &out[(size_t(y) * w_ + x) * 4];
            const float channels[] = {sum.r, sum.g, sum.b};
            for (int i = 0; i < 3; ++i)
                o[i] = uint8_t(std::clamp(a > 0 ? channels[i] / sum.a * 255.f + dither : 0.f, 0.f, 255.f));
            o[3] = uint8_t(std::clamp(a * 255.f + dither, 0.f, 255.f));
        }
    return out;
}

// Splits Rgba into a 24-bit colour picture and an 8-bit alpha plane, which is encoded only when
// alpha is true. The result is the stream state after writing, so a file that fails to open or
// write returns false.
bool Canvas::SavePng(const std::string& path, bool alpha) const
{
    const std::vector<uint8_t> rgba = Rgba();
    ruko::TPicture colour(w_, h_, 24), plane(w_, h_, 8);
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            const uint8_t* p = &rgba[(size_t(y) * w_ + x) * 4];
            colour.SetPixel(x, y, colour.ColorToPixel(ruko::RgbColor(p[0], p[1], p[2])));
            plane.SetPixel(x, y, p[3]);
        }
    const std::vector<uint8_t> png = ruko::EncodePng(colour, alpha ? &plane : nullptr);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return bool(file);
}

} // namespace demoart
