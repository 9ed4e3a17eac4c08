#pragma once
// Internal to the transitions: the creators of each family and shared helpers.
#include "graphics/wipe.h"

namespace ruko {

// Each returns nullptr for types outside its family.
std::unique_ptr<TCustomWipe> CreatePictureWipe(int32_t type, TCustomDIBX& target,
                                               const TCustomDIBX& toPicture, const TCustomDIBX& fromPicture);
std::unique_ptr<TCustomWipe> CreateMaskWipe(int32_t type, TCustomDIBX& target, const TCustomDIBX& toPicture,
                                            const TCustomDIBX& fromPicture);
std::unique_ptr<TCustomWipe> CreateEffectWipe(int32_t type, TCustomDIBX& target, const TCustomDIBX& toPicture,
                                              const TCustomDIBX& fromPicture);

// target = From where mask is 0, To where 255, the blend with weight m between (a pixel equal in
// both pictures stays as it is). Target row y uses mask row y mod mask height; hardEdge takes To
// wherever the mask is non-zero.
void ComposeMask(TCustomDIBX& target, const TCustomDIBX& from, const TCustomDIBX& to, const TCustomDIBX& mask,
                 bool hardEdge);

// 8-bit mask: 255 where the two pictures differ, 0 elsewhere.
std::unique_ptr<TDIBX> DifferenceMask(const TCustomDIBX& from, const TCustomDIBX& to);

// Each pixel the average (rounded down) of the (2 radius + 1)^2 square around it, counting only
// pixels inside the picture. The second form sizes `out` as the picture and writes every pixel,
// so a surface of that size is reused as it is.
std::unique_ptr<TDIBX> BoxBlur(const TCustomDIBX& picture, int32_t radius);
void BoxBlur(const TCustomDIBX& picture, int32_t radius, TDIBX& out);
// As above; wideKernels false keeps to the 128-bit kernels (the wide ones must give the same bits).
void BoxBlur(const TCustomDIBX& picture, int32_t radius, TDIBX& out, bool wideKernels);

// floor(n / count) for n <= 255 count and count <= BlurMaxCount, as the blur's reciprocal division
// does it: (2n + 1) / (2 count) lies at least 1 / (2 count) away from every integer, more than the
// rounding of the float product while count stays small.
constexpr uint32_t BlurMaxCount = 1 << 14;
inline float BlurHalfInverse(uint32_t count)
{
    return 0.5f / float(count);
}
inline uint32_t BlurDivide(uint32_t n, float halfInverse)
{
    return uint32_t(float(2 * n + 1) * halfInverse);
}

// The run-time random generator of the block types: fixed-seeded so that runs repeat.
uint32_t WipeRandom(uint32_t& state, uint32_t range);

} // namespace ruko
