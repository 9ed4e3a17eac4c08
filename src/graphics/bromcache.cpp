/*
 * Cache of decoded pictures, each held as a list of frames on surfaces in the screen's pixel
 * format and keyed by file name plus "?m" (build a mask) and "?t" (trim) suffixes. Acquire loads a
 * missing item, makes room in the byte budget and records the caller as a user. Release removes a
 * user, and an item with no users left joins a released queue; the oldest there are freed when the
 * queue exceeds MaxReleased or space is needed. bytes_ tracks the surface bytes of all items and
 * is adjusted on every load, reload and free. The drawing helpers pick a blend by alpha.
 */
#include "graphics/bromcache.h"

#include "base/debugreport.h"
#include "base/error.h"
#include "base/text.h"
#include "graphics/brom.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace ruko {

TBromCollection* BromMan = nullptr;

namespace {

// The file name without the cache's "?m" / "?t" suffixes, and which of them it had.
std::string BaseName(const std::string& name, bool& makeMask, bool& trim)
{
    // Suffixes are removed from the end in any order and either case until none is left:
    // "a.png?m?T" gives "a.png" with both flags set.
    std::string base = name;
    makeMask = trim = false;
    for (;;) {
        if (base.size() >= 2 && base[base.size() - 2] == '?' && (base.back() == 'm' || base.back() == 'M')) {
            makeMask = true;
            base.resize(base.size() - 2);
        } else if (base.size() >= 2 && base[base.size() - 2] == '?' &&
                   (base.back() == 't' || base.back() == 'T')) {
            trim = true;
            base.resize(base.size() - 2);
        } else
            return base;
    }
}

std::unique_ptr<TDIBX> MaskFromPlane(const TPicture& plane)
{
    // Each row copies Width bytes, one byte of the plane per mask pixel.
    auto mask = std::make_unique<TDIBX>(plane.Width(), plane.Height(), 8);
    for (int y = 0; y < plane.Height(); ++y)
        std::memcpy(mask->ScanLine(y), plane.Row(y), size_t(plane.Width()));
    return mask;
}

} // namespace

void CopyPictureToSurface(const TPicture& picture, TDIBX& surface)
{
    int width = picture.Width(), height = picture.Height();
    // Fast path for 24- and 32-bit pictures into a 32-bit surface: the first three bytes of each
    // pixel become the low three bytes of the target word and the top byte stays 0, so a 32-bit
    // picture's fourth byte is not carried over.
    if (surface.PixelFormat() == 32 && (picture.Bits() == 24 || picture.Bits() == 32)) {
        for (int y = 0; y < height; ++y) {
            const uint8_t* source = picture.Row(y);
            uint32_t* target = reinterpret_cast<uint32_t*>(surface.ScanLine(y));
            if (picture.Bits() == 24)
                for (int x = 0; x < width; ++x, source += 3)
                    target[x] = source[0] | (source[1] << 8) | (uint32_t(source[2]) << 16);
            else
                for (int x = 0; x < width; ++x, source += 4)
                    target[x] = (source[0] | (source[1] << 8) | (uint32_t(source[2]) << 16));
        }
        return;
    }
    // Other pairs of formats go pixel by pixel through the color conversion of both classes.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int64_t value = surface.ColorToPixel(picture.PixelToColor(picture.GetPixel(x, y)));
            surface.SetPixel(x, y, uint32_t(value));
        }
}

void TBromItem::Release(const void* user)
{
    // A user that does not hold the item is ignored, so a repeated Release has no effect.
    auto found = std::find(users_.begin(), users_.end(), user);
    if (found == users_.end()) return;
    users_.erase(found);
    // Only the last user leaving hands the item to the collection's released queue; it is not
    // freed here.
    if (users_.empty())
        if (auto* owner = static_cast<TBromCollection*>(Collection())) owner->Released(*this);
}

int64_t TBromItem::SurfaceBytes() const
{
    int64_t bytes = 0;
    for (const TBromItemFrame& frame : Frames) {
        // Pitch times height includes row padding. Free subtracts this same figure, so it may
        // change while cached only through Load, whose callers adjust bytes_ by the difference.
        if (frame.Surface) bytes += int64_t(frame.Surface->Pitch()) * frame.Surface->Height();
        if (frame.Mask) bytes += int64_t(frame.Mask->Pitch()) * frame.Mask->Height();
    }
    return bytes;
}

void TBromItem::Load(const TBromCollection& owner)
{
    bool makeMask, trim;
    std::string file = BaseName(Name(), makeMask, trim);
    // Without a known screen depth the surfaces are made 32-bit.
    int32_t format = owner.ScreenBits > 0 ? owner.ScreenBits : 32;
    std::vector<TBromItemFrame> frames;
    int32_t width = 8, height = 8;
    int64_t total = 0;
    // A missing file, or a source with no Exists function, gives one 8x8 frame filled with 0 whose
    // transparent color is 0, so nothing shows, with a total delay of 1.
    if (!owner.source_.Exists || !owner.source_.Exists(file)) {
        TBromItemFrame frame;
        frame.Surface = std::make_unique<TDIBX>(8, 8, format);
        frame.Surface->Fill(0);
        frame.Surface->TransparentColor = 0;
        if (makeMask) {
            frame.Mask = std::make_unique<TDIBX>(8, 8, 8);
            frame.Mask->Fill(0);
        }
        total = 1;
        frames.push_back(std::move(frame));
    } else {
        TBromFrameList list(owner.IdentCode);
        if (owner.option_) list.TargetBits = format;
        try {
            // A decode error is raised again with the file name in front, after an optional debug
            // report and before any member changes.
            list.LoadFromData(file, owner.source_.Load(file));
        } catch (const ERukoError& error) {
            if (DebugReporting())
                DebugReport("picture \"" + Cp932ToUtf8(file) +
                            "\" does not decode: " + Cp932ToUtf8(error.what()));
            // Name the picture: the same texts come from every damaged file.
            RaiseError(file + ":" + error.what());
        }
        if (makeMask) list.MakeMasks(false);
        for (int i = 0; i < list.Count(); ++i) {
            TBromFrame& source = list.Frames(i);
            // The item's size is the first frame's size before trimming.
            if (i == 0) {
                width = source.Picture.Width();
                height = source.Picture.Height();
            }
            TBromItemFrame frame;
            if (trim) std::tie(frame.OffsetX, frame.OffsetY) = source.Trim();
            frame.Surface = std::make_unique<TDIBX>(source.Picture.Width(), source.Picture.Height(), format);
            CopyPictureToSurface(source.Picture, *frame.Surface);
            frame.TransColorValue = source.TransColorValue;
            frame.Surface->TransparentColor = frame.Surface->ColorToPixel(source.TransColorValue);
            if (source.AlphaPlane) frame.Mask = MaskFromPlane(*source.AlphaPlane);
            frame.RectLists = source.RectLists;
            // A zero delay counts as 1, so TotalDelay is at least the frame count: delays 0, 5 and
            // 0 give 7.
            frame.Delay = source.Delay == 0 ? 1 : source.Delay;
            total += frame.Delay;
            frames.push_back(std::move(frame));
        }
    }
    // Members are replaced only after every frame is built, so a raise above leaves the previous
    // frames, size and delay in place.
    Frames = std::move(frames);
    Width = width;
    Height = height;
    TotalDelay = total;
    loaded_ = true;
}

TBromCollection::TBromCollection(TBromFileSource source, int32_t identCode, int32_t screenBits)
    : IdentCode(identCode), ScreenBits(screenBits), source_(std::move(source))
{
}

TBromItem& TBromCollection::Acquire(const void* user, const std::string& name, bool makeMask, bool trim)
{
    // Suffixes are always added as ?m then ?t, the order Forget builds its keys in.
    std::string key = name + (makeMask ? "?m" : "") + (trim ? "?t" : "");
    auto* item = static_cast<TBromItem*>(Find(key));
    if (!item) {
        auto created = std::make_unique<TBromItem>(key);
        created->Load(*this); // raises for a damaged file before anything is added
        int64_t bytes = created->SurfaceBytes();
        // Reserve may free released items or raise; if it raises, the new item is dropped and
        // nothing is counted.
        Reserve(*created, bytes);
        bytes_ += bytes;
        item = &static_cast<TBromItem&>(Append(std::move(created)));
    }
    // An item taken back from the released queue is in use again and must not be evicted.
    released_.erase(std::remove(released_.begin(), released_.end(), item), released_.end());
    // A user that acquires twice is recorded once, so a single Release drops it.
    if (std::find(item->users_.begin(), item->users_.end(), user) == item->users_.end())
        item->users_.push_back(user);
    return *item;
}

void TBromCollection::Released(TBromItem& item)
{
    released_.push_back(&item);
    // Items beyond MaxReleased are freed oldest first, which bounds how many unused pictures stay
    // cached.
    while (released_.size() > MaxReleased) {
        TBromItem* oldest = released_.front();
        released_.erase(released_.begin());
        Free(oldest);
    }
}

void TBromCollection::Free(TBromItem* item)
{
    // The pointer leaves the released queue before Delete removes the item, so the queue never
    // holds a deleted item.
    released_.erase(std::remove(released_.begin(), released_.end(), item), released_.end());
    bytes_ -= item->SurfaceBytes();
    Delete(item->Index());
}

void TBromCollection::Reserve(const TBromItem& item, int64_t bytes)
{
    // Released items are freed oldest first until the new bytes fit. Items in use are never
    // evicted, so if they alone exceed MaxBytes the call raises an error naming the item.
    while (bytes_ + bytes > MaxBytes && !released_.empty())
        Free(released_.front());
    if (bytes_ + bytes > MaxBytes) RaiseError(item.Name() + Utf8ToCp932(":画像が大きすぎます"));
}

void TBromCollection::Forget(const std::string& name)
{
    // All four keys Acquire can build for the name are tried, but only released items are freed;
    // pictures still in use stay cached.
    for (const char* suffix : {"", "?m", "?t", "?m?t"}) {
        std::string key = name + suffix;
        // Iterates over a copy because Free erases from released_.
        for (TBromItem* item : std::vector<TBromItem*>(released_))
            if (SameName(item->Name(), key)) Free(item);
    }
}

void TBromCollection::ReloadAll(bool)
{
    // A picture that was damaged since it was cached keeps what it showed; the others are
    // still reloaded, and the first failure is reported afterwards.
    std::optional<ERukoError> failure;
    for (int i = 0; i < Count(); ++i) {
        auto& item = ItemAs<TBromItem>(i);
        bool makeMask, trim;
        std::string file = BaseName(item.Name(), makeMask, trim);
        // Items whose file is now missing keep their frames. The others reload, and bytes_ moves
        // by the change in size so that Free later subtracts the right figure.
        if (source_.Exists && source_.Exists(file)) {
            try {
                int64_t before = item.SurfaceBytes();
                item.Load(*this);
                bytes_ += item.SurfaceBytes() - before;
            } catch (const ERukoError& error) {
                if (!failure) failure = error;
            }
        }
    }
    // Thrown only after every item has been tried.
    if (failure) throw *failure;
}

void TBromCollection::SetOption(uint8_t flag)
{
    // option_ decides whether decoding is asked for the screen depth, so a change reloads every
    // cached picture.
    if (flag == option_) return;
    option_ = flag;
    ReloadAll(false);
}

std::unique_ptr<TCustomDIBX> CachedRulePicture(TBromCollection& cache, const std::string& name)
{
    // The cache would answer a missing file with an invisible picture, which reads as a black rule.
    if (!cache.Exists(name)) return nullptr;
    // The address of this static serves as a user token that no other caller holds.
    static const char user = 0;
    TBromItem& item = cache.Acquire(&user, name, false, false);
    std::unique_ptr<TDIBX> rule;
    if (!item.Frames.empty()) {
        rule = std::make_unique<TDIBX>();
        // Shares the pixels: they outlive the item once it is released and later freed.
        rule->ShareStore(*item.Frames.front().Surface);
    }
    // Releasing at once puts the item on the released queue; the returned surface keeps the pixels
    // through the shared store.
    cache.Release(item, &user);
    return rule;
}

void DrawCached(const TBromItemFrame& frame, TCustomDIBX& dest, int32_t x, int32_t y, int32_t alpha,
                bool flipH, bool flipV, const TRect& srcRect)
{
    const TDIBX& surface = *frame.Surface;
    // -1 marks a surface without a transparent color.
    bool useKey = surface.TransparentColor != -1;
    // With a mask, the mask decides coverage and the transparent color is not used. Alpha 0..254
    // blends, 255 draws opaque, and higher values draw additively with strength alpha-256 capped
    // at 255, so alpha 300 gives 44 and alpha 600 gives 255.
    if (frame.Mask) {
        if (alpha <= 254)
            dest.DrawAlphaMask(x, y, surface, srcRect, flipH, flipV, *frame.Mask, alpha);
        else if (alpha == 255)
            dest.DrawMask(x, y, surface, srcRect, flipH, flipV, *frame.Mask);
        else
            dest.DrawAddMask(x, y, surface, srcRect, flipH, flipV, *frame.Mask, std::min(alpha, 511) - 256);
    } else {
        if (alpha <= 254)
            dest.DrawAlpha(x, y, surface, srcRect, useKey, flipH, flipV, alpha);
        else if (alpha == 255)
            dest.Draw(x, y, surface, srcRect, useKey, flipH, flipV);
        else
            dest.DrawAdd(x, y, surface, srcRect, flipH, flipV, std::min(alpha, 511) - 256);
    }
}

void DrawCachedTiled(const TBromItemFrame& frame, TCustomDIBX& dest, const TRect& destRect, int32_t offsetX,
                     int32_t offsetY, int32_t alpha, bool flipH, bool flipV, const TRect& srcRect)
{
    const TDIBX& surface = *frame.Surface;
    bool useKey = surface.TransparentColor != -1;
    // Chooses the tiled call by mask and alpha in the same way DrawCached does.
    if (frame.Mask) {
        if (alpha <= 254)
            dest.TileDrawAlphaMask(destRect, surface, srcRect, offsetX, offsetY, 0, 0, *frame.Mask, flipH,
                                   flipV, alpha);
        else if (alpha == 255)
            dest.TileDrawMask(destRect, surface, srcRect, offsetX, offsetY, 0, 0, *frame.Mask, flipH, flipV);
        else
            dest.TileDrawAddMask(destRect, surface, srcRect, offsetX, offsetY, 0, 0, *frame.Mask, flipH,
                                 flipV, std::min(alpha, 511) - 256);
    } else {
        if (alpha <= 254)
            dest.TileDrawAlpha(destRect, surface, srcRect, offsetX, offsetY, 0, 0, useKey, flipH, flipV,
                               alpha);
        else if (alpha == 255)
            dest.TileDraw(destRect, surface, srcRect, offsetX, offsetY, 0, 0, useKey, flipH, flipV);
        else
            dest.TileDrawAdd(destRect, surface, srcRect, offsetX, offsetY, 0, 0, flipH, flipV,
                             std::min(alpha, 511) - 256);
    }
}

} // namespace ruko
