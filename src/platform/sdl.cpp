// The SDL window back end: one resizable window, one renderer, one streaming texture for the
// picture and one for the toolbar strip. The picture is fitted to the window (and to the desktop in
// full screen, which never changes the display's mode) by viewport.h's rules; "sharp" scaling goes
// through a second texture at the largest whole factor.
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <thread>

#include "base/error.h"
#include "base/text.h"
#include "platform/displaywatch.h"
#include "platform/gamepad.h"
#include "platform/hostenv.h"
#include "platform/keymap.h"
#include "platform/platform.h"
#include "platform/sdlaudio.h"
#include "platform/toolbar.h"
#include "platform/x11window.h"

namespace ruko {
namespace {

class TSdlPlatform;
// The window system's callbacks carry no context; there is one window.
TSdlPlatform* LivePlatform = nullptr;
[[noreturn]] void EndForLostDisplay();

int ModeBits(uint32_t format)
{
    int bits = SDL_BITSPERPIXEL(format);
    // SDL counts the used bits of XRGB formats (24); the display calls them 32-bit modes.
    if (bits == 24 && SDL_BYTESPERPIXEL(format) == 4) return 32;
    return bits;
}

class TSdlPlatform final : public TPlatform
{
  public:
    explicit TSdlPlatform(bool virtualClock) : virtualClock_(virtualClock)
    {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        // The player's own handlers end the run in order (endsignals.h); SDL's would only ask to
        // quit, and only for some signals.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Long compositions come whole (SDL_TEXTEDITING_EXT), and the input method draws its own
        // candidate list at the caret we give.
        SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
        SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
            RaiseError(std::string("cannot open a window: ") + SDL_GetError());
        // SDL starts text input with the video; with an input method on, letter keys would start
        // compositions instead of reaching the title. Only a focused text box turns it on.
        SDL_StopTextInput();
        SDL_DisableScreenSaver();
        start_ = std::chrono::steady_clock::now();
        audio_ = std::make_unique<TSdlAudioOutput>([this] { return Now(); });
        LivePlatform = this;
    }

    ~TSdlPlatform() override
    {
        audio_.reset();
        if (LivePlatform == this) LivePlatform = nullptr;
        for (auto& [id, controller] : controllers_)
            SDL_GameControllerClose(controller);
        controllers_.clear();
        if (gamepadOn_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        if (pictureTexture_) SDL_DestroyTexture(pictureTexture_);
        if (sharpTexture_) SDL_DestroyTexture(sharpTexture_);
        if (toolbarTexture_) SDL_DestroyTexture(toolbarTexture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        if (cursor_) SDL_FreeCursor(cursor_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    bool IsHeadless() const override { return false; }

    int64_t Now() override
    {
        if (virtualClock_) return virtualNow_;
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     start_)
            .count();
    }

    void Wait(int ms) override
    {
        ms = std::max(ms, 0);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        if (virtualClock_) virtualNow_ += ms;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            SDL_Event event;
            if (left.count() <= 0) {
                while (SDL_PollEvent(&event))
                    Translate(event);
                audio_->AdvanceSink();
                return;
            }
            // With a controller attached SDL's wait polls every millisecond; a short sleep
            // between our own polls costs less and also steps the pointer the stick moves.
            if (controllers_.empty()) {
                if (SDL_WaitEventTimeout(&event, static_cast<int>(left.count()))) Translate(event);
            } else {
                while (SDL_PollEvent(&event))
                    Translate(event);
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(left.count(), 8)));
            }
            StepGamepadPointer();
        }
        StepGamepadPointer();
    }

    void OpenWindow(const TWindowSetup& setup) override
    {
        setup_ = setup;
        setup_.ScreenWidth = std::max(setup_.ScreenWidth, 1);
        setup_.ScreenHeight = std::max(setup_.ScreenHeight, 1);
        std::string caption = Cp932ToUtf8(setup_.CaptionCp932);
        if (setup.Gamepad && !gamepadOn_) {
            // Controllers already plugged in arrive as added devices, like those plugged in later.
            gamepadOn_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
            lastPointerStep_ = Now();
        }
        if (!window_) {
            window_ = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                       ClientWidth(), ClientHeight(),
                                       SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
            if (!window_) RaiseError(std::string("cannot open a window: ") + SDL_GetError());
            renderer_ = SDL_CreateRenderer(window_, -1, 0);
            if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
            if (!renderer_) RaiseError(std::string("cannot draw into the window: ") + SDL_GetError());
            WatchDisplay(window_, EndForLostDisplay);
            if (!textInput_) SDL_StopTextInput();
        } else {
            SDL_SetWindowTitle(window_, caption.c_str());
        }
        if (fullScreen_) SetFullScreen(false);
        SDL_SetWindowMinimumSize(window_, std::max(setup_.ScreenWidth / 2, 1),
                                 std::max(setup_.ScreenHeight / 2, 1) +
                                     (setup_.ToolbarVisible ? DockHeight : 0));
        PlaceWindow(setup.Place);
        MakeTextures();
        SDL_ShowWindow(window_);
        SDL_RaiseWindow(window_);
        Render(true);
        PlaceTextInput();
    }

    void SetCaption(const std::string& captionCp932) override
    {
        setup_.CaptionCp932 = captionCp932;
        if (window_) SDL_SetWindowTitle(window_, Cp932ToUtf8(captionCp932).c_str());
    }

    void Present(const TFrameView& frame, const std::vector<TRect>& dirty, int zoomPercent) override
    {
        if (!renderer_ || !frame.Pixels) return;
        if (frame.Width != textureWidth_ || frame.Height != textureHeight_) {
            setup_.ScreenWidth = frame.Width;
            setup_.ScreenHeight = frame.Height;
            MakeTextures();
        }
        const int zoom = zoomPercent > 0 ? zoomPercent : 100;
        if (zoom != zoom_) {
            zoom_ = zoom;
            PlaceTextInput();
        }
        if (dirty.empty()) {
            SDL_UpdateTexture(pictureTexture_, nullptr, frame.Pixels, frame.PitchBytes);
        } else {
            for (const TRect& r : dirty) {
                SDL_Rect area{std::max(r.Left, 0), std::max(r.Top, 0), 0, 0};
                area.w = std::min(r.Right, frame.Width) - area.x;
                area.h = std::min(r.Bottom, frame.Height) - area.y;
                if (area.w <= 0 || area.h <= 0) continue;
                const auto* first = reinterpret_cast<const uint8_t*>(frame.Pixels) +
                                    static_cast<size_t>(area.y) * frame.PitchBytes + area.x * 4;
                SDL_UpdateTexture(pictureTexture_, &area, first, frame.PitchBytes);
            }
        }
        Render(true);
    }

    bool SetFullScreen(bool full) override
    {
        if (!window_ || full == fullScreen_) return full == fullScreen_;
        if (full) {
            RememberWindowed();
            if (!EnterFullScreen()) return false;
            fullScreen_ = true;
        } else {
            if (borderless_) {
                SDL_SetWindowBordered(window_, SDL_TRUE);
                SDL_SetWindowResizable(window_, SDL_TRUE);
                borderless_ = false;
            } else {
                SDL_SetWindowFullscreen(window_, 0);
            }
            fullScreen_ = false;
            // Window managers differ in what they give back: the size and place before are ours.
            SDL_SetWindowSize(window_, windowed_.Width, windowed_.Height);
            if (windowed_.Left && windowed_.Top)
                SDL_SetWindowPosition(window_, *windowed_.Left, *windowed_.Top);
        }
        toolbarShown_ = false;
        MakeToolbarTexture();
        Render(true);
        PlaceTextInput();
        return true;
    }
    std::optional<TWindowPlace> WindowPlace() const override
    {
        if (!window_) return std::nullopt;
        TWindowPlace place = windowed_;
        if (!fullScreen_ && !(SDL_GetWindowFlags(window_) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED))) {
            int x = 0, y = 0;
            SDL_GetWindowPosition(window_, &x, &y);
            SDL_GetWindowSize(window_, &place.Width, &place.Height);
            place.Left = x;
            place.Top = y;
        }
        place.FullScreen = fullScreen_;
        return place;
    }

    bool IsFullScreen() const override { return fullScreen_; }

    void SetTextInput(bool on, const TRect& caret) override
    {
        caret_ = caret;
        if (on && !textInput_) SDL_StartTextInput();
        if (!on && textInput_) {
            SDL_ClearComposition();
            SDL_StopTextInput();
            placed_ = {-1, -1, -1, -1};
        }
        textInput_ = on;
        PlaceTextInput();
    }
    bool TextInputOn() const override { return textInput_; }
    TRect TextInputPlace() const override
    {
        if (!textInput_ || placed_.w < 0) return TRect();
        return TRect(placed_.x, placed_.y, placed_.x + placed_.w, placed_.y + placed_.h);
    }

    std::string GetClipboardText() override
    {
        char* text = SDL_GetClipboardText();
        std::string result = text ? text : "";
        SDL_free(text);
        return result;
    }
    void SetClipboardText(const std::string& utf8) override { SDL_SetClipboardText(utf8.c_str()); }

    std::vector<TDisplayMode> DisplayModes() override
    {
        std::vector<TDisplayMode> modes;
        int display = DisplayIndex();
        int count = SDL_GetNumDisplayModes(display);
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(display, i, &m) == 0)
                modes.push_back({m.w, m.h, ModeBits(m.format), m.refresh_rate});
        }
        return modes;
    }

    int DesktopBits() override
    {
        SDL_DisplayMode m;
        if (SDL_GetDesktopDisplayMode(DisplayIndex(), &m) != 0) return 24;
        return ModeBits(m.format);
    }

    bool PollEvent(TPlatformEvent& event) override
    {
        // Wait has just asked the window system; taking what is queued without asking again
        // saves a round of SDL's device polling every frame.
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            Translate(e);
        if (queue_.empty()) return false;
        event = queue_.front();
        queue_.pop_front();
        return true;
    }

    void GetMouse(int& x, int& y) override
    {
        int wx = 0, wy = 0;
        SDL_GetMouseState(&wx, &wy);
        ToPicture(wx, wy, x, y);
    }

    void WarpMouse(int x, int y) override
    {
        if (!window_) return;
        int wx, wy;
        FromPicture(x, y, wx, wy);
        SDL_WarpMouseInWindow(window_, wx, wy);
    }

    void SetGamepadFocus(TGamepadFocus focus) override { gamepadFocus_ = focus; }

    void SetCursorImage(const TCursorImage* image) override
    {
        SDL_Cursor* made = nullptr;
        if (image && image->Width > 0 && image->Height > 0) {
            SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
                const_cast<uint32_t*>(image->Argb.data()), image->Width, image->Height, 32, image->Width * 4,
                SDL_PIXELFORMAT_ARGB8888);
            if (surface) {
                made = SDL_CreateColorCursor(surface, std::clamp(image->HotX, 0, image->Width - 1),
                                             std::clamp(image->HotY, 0, image->Height - 1));
                SDL_FreeSurface(surface);
            }
        }
        // A cursor that cannot be made leaves the standard one.
        SDL_SetCursor(made ? made : SDL_GetDefaultCursor());
        if (cursor_) SDL_FreeCursor(cursor_);
        cursor_ = made;
    }

    bool OpenUrl(const std::string& urlUtf8) override { return SDL_OpenURL(urlUtf8.c_str()) == 0; }
    std::optional<std::string> ChooseFile(TFileDialogKind kind, const std::string& filterUtf8) override
    {
        return RunDesktopFileDialog(kind, filterUtf8);
    }

    bool CaptureWindow(std::vector<uint32_t>& pixels, int& width, int& height) override
    {
        if (!renderer_ || !pictureTexture_) return false;
        Render(false);
        SDL_Rect area = PictureRect();
        pixels.assign(static_cast<size_t>(area.w) * area.h, 0);
        bool ok =
            SDL_RenderReadPixels(renderer_, &area, SDL_PIXELFORMAT_RGB888, pixels.data(), area.w * 4) == 0;
        SDL_RenderPresent(renderer_);
        if (!ok) return false;
        for (uint32_t& p : pixels)
            p &= 0x00FFFFFF;
        width = area.w;
        height = area.h;
        return true;
    }

    TAudioOutput& Audio() override { return *audio_; }
    void OnDisplayLost(std::function<void()> fileWork) override { displayLost_ = std::move(fileWork); }

    // Runs the file work once; the caller ends the process.
    void DisplayLostFileWork()
    {
        std::function<void()> work = std::move(displayLost_);
        displayLost_ = nullptr;
        try {
            if (work) work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "rukoplay: %s\n", Cp932ToUtf8(e.what()).c_str());
        }
    }

  private:
    SDL_Cursor* cursor_ = nullptr;

    // The caret in window coordinates: zoomed, below the toolbar, and in full screen through the
    // logical size's scale and letterbox. `again` sends an unchanged place too.
    void PlaceTextInput(bool again = false)
    {
        if (!textInput_ || !window_) return;
        // A box far outside the picture (titles may place one anywhere) stays a finite place.
        constexpr int64_t Far = 1 << 20;
        auto toWindow = [&](int px, int py, int& wx, int& wy) {
            FromPicture(static_cast<int>(std::clamp<int64_t>(px, -Far, Far)),
                        static_cast<int>(std::clamp<int64_t>(py, -Far, Far)), wx, wy);
        };
        int left, top, right, bottom;
        toWindow(caret_.Left, caret_.Top, left, top);
        toWindow(caret_.Right, caret_.Bottom, right, bottom);
        SDL_Rect rect{left, top, std::max(right - left, 1), std::max(bottom - top, 1)};
        if (!again && SDL_RectEquals(&rect, &placed_)) return;
        placed_ = rect;
        SDL_SetTextInputRect(&rect);
    }

    bool ToolbarInWindow() const { return setup_.ToolbarVisible && !fullScreen_; }
    int ClientWidth() const { return setup_.ScreenWidth; }
    int ClientHeight() const { return setup_.ScreenHeight + (setup_.ToolbarVisible ? DockHeight : 0); }

    int DisplayIndex() const
    {
        int index = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
        return index < 0 ? 0 : index;
    }

    // The window in points and the renderer's output in pixels (more of them on HiDPI displays).
    struct TSizes
    {
        int PointsWidth = 1, PointsHeight = 1, PixelsWidth = 1, PixelsHeight = 1;
    };
    TSizes Sizes() const
    {
        TSizes sizes;
        if (window_) SDL_GetWindowSize(window_, &sizes.PointsWidth, &sizes.PointsHeight);
        if (!renderer_ ||
            SDL_GetRendererOutputSize(renderer_, &sizes.PixelsWidth, &sizes.PixelsHeight) != 0) {
            sizes.PixelsWidth = sizes.PointsWidth;
            sizes.PixelsHeight = sizes.PointsHeight;
        }
        sizes.PointsWidth = std::max(sizes.PointsWidth, 1);
        sizes.PointsHeight = std::max(sizes.PointsHeight, 1);
        sizes.PixelsWidth = std::max(sizes.PixelsWidth, 1);
        sizes.PixelsHeight = std::max(sizes.PixelsHeight, 1);
        return sizes;
    }

    int StripPixels(const TSizes& sizes) const
    {
        return PointToDrawable(DockHeight, sizes.PointsHeight, sizes.PixelsHeight);
    }

    // The picture's place in the renderer's output: below the strip in a window, the whole
    // desktop in full screen.
    TViewport View(const TSizes& sizes) const
    {
        int strip = ToolbarInWindow() ? StripPixels(sizes) : 0;
        return FitPicture(0, strip, sizes.PixelsWidth, sizes.PixelsHeight - strip, setup_.ScreenWidth,
                          setup_.ScreenHeight, setup_.Scale);
    }

    // The zoomed picture's shown part in picture-area coordinates: zooms above 100 crop it, below
    // leave black to its right and bottom.
    int ZoomedWidth() const { return std::min(setup_.ScreenWidth, setup_.ScreenWidth * zoom_ / 100); }
    int ZoomedHeight() const { return std::min(setup_.ScreenHeight, setup_.ScreenHeight * zoom_ / 100); }

    // The shown picture in renderer pixels.
    SDL_Rect PictureRect() const
    {
        TViewport view = View(Sizes());
        return {view.X, view.Y, std::max(1, view.Width * ZoomedWidth() / setup_.ScreenWidth),
                std::max(1, view.Height * ZoomedHeight() / setup_.ScreenHeight)};
    }

    // The client size and place for a kept place (fitted to the desktop), else the picture's own
    // size centred.
    void PlaceWindow(const TWindowPlace& kept)
    {
        TWindowPlace place = kept;
        if (place.Width <= 0 || place.Height <= 0) {
            place.Width = ClientWidth();
            place.Height = ClientHeight();
        }
        SDL_Rect area;
        int top = 0, left = 0, bottom = 0, right = 0;
        SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right);
        if (SDL_GetDisplayUsableBounds(DisplayIndex(), &area) == 0) {
            int minWidth = 0, minHeight = 0;
            SDL_GetWindowMinimumSize(window_, &minWidth, &minHeight);
            place = ClampWindowPlace(place, {area.x, area.y, area.w, area.h}, minWidth, minHeight, left, top,
                                     right, bottom);
        }
        SDL_SetWindowSize(window_, place.Width, place.Height);
        if (place.Left && place.Top)
            SDL_SetWindowPosition(window_, *place.Left, *place.Top);
        else
            Centre();
        windowed_ = place;
        windowed_.FullScreen = false;
        RememberWindowed();
    }

    // The windowed size and place, for leaving full screen and for window.ini.
    void RememberWindowed()
    {
        if (!window_ || fullScreen_ ||
            (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)))
            return;
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(window_, &x, &y);
        SDL_GetWindowSize(window_, &w, &h);
        windowed_.Left = x;
        windowed_.Top = y;
        if (w > 0 && h > 0) {
            windowed_.Width = w;
            windowed_.Height = h;
        }
    }

    // Desktop full screen, asked of the window manager. Without one nobody acts on the request:
    // then the window itself, without a border, covers the display.
    bool EnterFullScreen()
    {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(DisplayIndex(), &bounds) != 0) return false;
        if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0 && Covers(bounds))
            return true;
        SDL_SetWindowFullscreen(window_, 0);
        SDL_SetWindowResizable(window_, SDL_FALSE);
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, bounds.x, bounds.y);
        SDL_SetWindowSize(window_, bounds.w, bounds.h);
        borderless_ = true;
        return true;
    }

    // Whether the window comes to cover `bounds` within a moment; its events stay queued.
    bool Covers(const SDL_Rect& bounds)
    {
        for (int waited = 0;; waited += 10) {
            SDL_PumpEvents();
            int w = 0, h = 0;
            SDL_GetWindowSize(window_, &w, &h);
            if (std::optional<TServerSize> real = ServerWindowSize(window_)) {
                w = real->Width;
                h = real->Height;
            }
            if (w == bounds.w && h == bounds.h) return true;
            if (waited >= 500) return false;
            SDL_Delay(10);
        }
    }

    // After the user resized the window: its picture part keeps the picture's aspect.
    void KeepWindowAspect(int width, int height)
    {
        if (fullScreen_ || (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)))
            return;
        int strip = setup_.ToolbarVisible ? DockHeight : 0;
        TClientSize kept = KeepAspect({width, height}, {windowed_.Width, windowed_.Height}, strip,
                                      setup_.ScreenWidth, setup_.ScreenHeight);
        windowed_.Width = kept.Width;
        windowed_.Height = kept.Height;
        if (kept.Width != width || kept.Height != height) SDL_SetWindowSize(window_, kept.Width, kept.Height);
    }

    void Centre()
    {
        SDL_Rect area;
        if (SDL_GetDisplayUsableBounds(DisplayIndex(), &area) != 0) return;
        int top = 0, left = 0, bottom = 0, right = 0;
        SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right);
        int clientWidth = 0, clientHeight = 0;
        SDL_GetWindowSize(window_, &clientWidth, &clientHeight);
        int width = clientWidth + left + right, height = clientHeight + top + bottom;
        // Division truncates toward zero, also when the window is larger than the area.
        SDL_SetWindowPosition(window_, area.x + (area.w - width) / 2 + left,
                              area.y + (area.h - height) / 2 + top);
    }

    void MakeTextures()
    {
        if (pictureTexture_) SDL_DestroyTexture(pictureTexture_);
        pictureTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                            setup_.ScreenWidth, setup_.ScreenHeight);
        if (!pictureTexture_) RaiseError(std::string("cannot draw into the window: ") + SDL_GetError());
        textureWidth_ = setup_.ScreenWidth;
        textureHeight_ = setup_.ScreenHeight;
        std::vector<uint32_t> black(static_cast<size_t>(textureWidth_) * textureHeight_, 0);
        SDL_UpdateTexture(pictureTexture_, nullptr, black.data(), textureWidth_ * 4);
        if (sharpTexture_) SDL_DestroyTexture(sharpTexture_);
        sharpTexture_ = nullptr;
        sharpFactor_ = 0;
        MakeToolbarTexture();
    }

    // The strip is as wide as the window; its buttons keep their size.
    void MakeToolbarTexture()
    {
        int width = setup_.ScreenWidth;
        if (window_) SDL_GetWindowSize(window_, &width, nullptr);
        width = std::max(width, 1);
        if (toolbarTexture_ && width == toolbarWidth_) return;
        toolbarWidth_ = width;
        DrawToolbar();
    }

    void DrawToolbar()
    {
        if (toolbarTexture_) SDL_DestroyTexture(toolbarTexture_);
        toolbarTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC,
                                            toolbarWidth_, DockHeight);
        if (!toolbarTexture_) return;
        std::vector<uint32_t> strip = DrawToolbarStrip(toolbarWidth_, pressed_);
        SDL_UpdateTexture(toolbarTexture_, nullptr, strip.data(), toolbarWidth_ * 4);
    }

    // The texture the picture is first drawn into at a whole factor, for the linear rest; null
    // when the renderer cannot draw into textures.
    SDL_Texture* SharpTexture(int factor)
    {
        if (sharpTexture_ && factor == sharpFactor_) return sharpTexture_;
        if (sharpTexture_) SDL_DestroyTexture(sharpTexture_);
        sharpTexture_ = nullptr;
        sharpFactor_ = factor;
        if (!SDL_RenderTargetSupported(renderer_)) return nullptr;
        sharpTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                          setup_.ScreenWidth * factor, setup_.ScreenHeight * factor);
        if (sharpTexture_) SDL_SetTextureScaleMode(sharpTexture_, SDL_ScaleModeLinear);
        return sharpTexture_;
    }

    void DrawPicture(const TViewport& view)
    {
        const int shownWidth = ZoomedWidth(), shownHeight = ZoomedHeight();
        // The texture's part the zoom shows, and where that part goes.
        SDL_Rect source{0, 0, std::max(1, shownWidth * 100 / zoom_), std::max(1, shownHeight * 100 / zoom_)};
        source.w = std::min(source.w, setup_.ScreenWidth);
        source.h = std::min(source.h, setup_.ScreenHeight);
        SDL_Rect target{view.X, view.Y, std::max(1, view.Width * shownWidth / setup_.ScreenWidth),
                        std::max(1, view.Height * shownHeight / setup_.ScreenHeight)};
        const bool linear = setup_.Scale == TScaleMode::Smooth ? !view.Whole : false;
        if (setup_.Scale == TScaleMode::Sharp && !view.Whole && view.Factor > 1) {
            if (SDL_Texture* sharp = SharpTexture(view.Factor)) {
                SDL_SetTextureScaleMode(pictureTexture_, SDL_ScaleModeNearest);
                SDL_Rect inner{0, 0, shownWidth * view.Factor, shownHeight * view.Factor};
                SDL_SetRenderTarget(renderer_, sharp);
                SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
                SDL_RenderClear(renderer_);
                SDL_RenderCopy(renderer_, pictureTexture_, &source, &inner);
                SDL_SetRenderTarget(renderer_, nullptr);
                SDL_RenderCopy(renderer_, sharp, &inner, &target);
                return;
            }
        }
        // Sharp below twice the size has no whole step: linear straight away.
        bool smooth = linear || (setup_.Scale == TScaleMode::Sharp && !view.Whole);
        SDL_SetTextureScaleMode(pictureTexture_, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        SDL_RenderCopy(renderer_, pictureTexture_, &source, &target);
    }

    void Render(bool present)
    {
        if (!renderer_) return;
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        TSizes sizes = Sizes();
        DrawPicture(View(sizes));
        // In full screen the strip appears over the picture while the pointer rests on the top row.
        if (toolbarTexture_ &&
            (ToolbarInWindow() || (fullScreen_ && toolbarShown_ && setup_.ToolbarVisible))) {
            SDL_Rect strip = {0, 0, PointToDrawable(toolbarWidth_, sizes.PointsWidth, sizes.PixelsWidth),
                              StripPixels(sizes)};
            SDL_RenderCopy(renderer_, toolbarTexture_, nullptr, &strip);
        }
        if (present) SDL_RenderPresent(renderer_);
    }

    // A window point to picture coordinates: through HiDPI, the fitted place and the zoom.
    void ToPicture(int rx, int ry, int& x, int& y) const
    {
        TSizes sizes = Sizes();
        int px, py;
        DrawableToPicture(View(sizes), setup_.ScreenWidth, setup_.ScreenHeight,
                          PointToDrawable(rx, sizes.PointsWidth, sizes.PixelsWidth),
                          PointToDrawable(ry, sizes.PointsHeight, sizes.PixelsHeight), px, py);
        x = static_cast<int>(int64_t{px} * 100 / zoom_);
        y = static_cast<int>(int64_t{py} * 100 / zoom_);
    }

    // Picture coordinates to the window point over that picture pixel.
    void FromPicture(int x, int y, int& rx, int& ry) const
    {
        TSizes sizes = Sizes();
        int dx, dy;
        PictureToDrawable(View(sizes), setup_.ScreenWidth, setup_.ScreenHeight,
                          static_cast<int>(int64_t{x} * zoom_ / 100),
                          static_cast<int>(int64_t{y} * zoom_ / 100), dx, dy);
        rx = DrawableToPoint(dx, sizes.PointsWidth, sizes.PixelsWidth);
        ry = DrawableToPoint(dy, sizes.PointsHeight, sizes.PixelsHeight);
        // A point covers several pixels on HiDPI displays: take the one whose first pixel is in.
        if (PointToDrawable(rx, sizes.PointsWidth, sizes.PixelsWidth) < dx) ++rx;
        if (PointToDrawable(ry, sizes.PointsHeight, sizes.PixelsHeight) < dy) ++ry;
    }

    bool OnToolbar(int ry) const
    {
        if (ToolbarInWindow()) return ry < DockHeight;
        return fullScreen_ && toolbarShown_ && setup_.ToolbarVisible && ry < DockHeight;
    }

    void Push(TEventKind kind, int rx = 0, int ry = 0)
    {
        TPlatformEvent e;
        e.Kind = kind;
        ToPicture(rx, ry, e.X, e.Y);
        queue_.push_back(e);
    }

    void PushEditing(const char* text, int start, int length)
    {
        TPlatformEvent e;
        e.Kind = TEventKind::TextEditing;
        e.Text = text;
        // A start of -1 is SDL's "no cursor given" (Fcitx 5 while the text is being typed): the
        // caret stays after the text, where typing goes on, rather than jumping to its start.
        e.Start = start < 0 ? static_cast<int>(SDL_utf8strlen(text)) : start;
        e.Length = start < 0 ? -1 : length;
        queue_.push_back(e);
    }

    void Translate(const SDL_Event& event)
    {
        // Only directly consecutive pieces of typed text belong together.
        joinText_ = joinText_ && event.type == SDL_TEXTINPUT;
        switch (event.type) {
        case SDL_AUDIODEVICEREMOVED:
            if (!event.adevice.iscapture) audio_->DeviceRemoved(event.adevice.which);
            break;
        case SDL_QUIT:
            if (DisplayConnectionFailed()) EndForLostDisplay();
            Push(TEventKind::Quit);
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                Push(TEventKind::Activate);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                if (textInput_) SDL_ClearComposition();
                Push(TEventKind::Deactivate);
                break;
            case SDL_WINDOWEVENT_EXPOSED:
                Render(true);
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                KeepWindowAspect(event.window.data1, event.window.data2);
                MakeToolbarTexture();
                RememberWindowed();
                Render(true);
                PlaceTextInput(true);
                break;
            case SDL_WINDOWEVENT_MOVED:
                RememberWindowed();
                // The input method places its candidates in screen coordinates, and a new size
                // moves the picture in full screen: give the place again (on a move, SDL's X11
                // back end does so too).
                PlaceTextInput(true);
                break;
            case SDL_WINDOWEVENT_LEAVE:
                mouseInWindow_ = false;
                break;
            case SDL_WINDOWEVENT_CLOSE:
                Push(TEventKind::Quit);
                break;
            default:
                break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (event.key.repeat) break;
            int key = VirtualKeyFromScancode(event.key.keysym.scancode);
            if (key == 0) break;
            TPlatformEvent e;
            e.Kind = event.type == SDL_KEYDOWN ? TEventKind::KeyDown : TEventKind::KeyUp;
            e.Key = key;
            queue_.push_back(e);
            break;
        }
        case SDL_TEXTINPUT:
            // A commit longer than one event comes in consecutive pieces: one text again.
            if (!textInput_) break;
            if (!queue_.empty() && queue_.back().Kind == TEventKind::TextInput && joinText_) {
                queue_.back().Text += event.text.text;
            } else {
                TPlatformEvent e;
                e.Kind = TEventKind::TextInput;
                e.Text = event.text.text;
                queue_.push_back(e);
            }
            joinText_ = true;
            return;
        case SDL_TEXTEDITING:
            if (textInput_) PushEditing(event.edit.text, event.edit.start, event.edit.length);
            break;
        case SDL_TEXTEDITING_EXT:
            // The text is ours to free, whether used or not.
            if (textInput_ && event.editExt.text)
                PushEditing(event.editExt.text, event.editExt.start, event.editExt.length);
            SDL_free(event.editExt.text);
            break;
        case SDL_MOUSEMOTION: {
            // Where a controller takes the pointer on from.
            mouseInWindow_ = true;
            pointerX_ = event.motion.x;
            pointerY_ = event.motion.y;
            bool showStrip = fullScreen_ && event.motion.y <= 0;
            if (showStrip != toolbarShown_) {
                toolbarShown_ = showStrip;
                Render(true);
            }
            Push(TEventKind::MouseMove, event.motion.x, event.motion.y);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            PointerButton(event.type == SDL_MOUSEBUTTONDOWN, event.button.button, event.button.x,
                          event.button.y);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            if (SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which))
                controllers_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller))] = controller;
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (auto found = controllers_.find(event.cdevice.which); found != controllers_.end()) {
                SDL_GameControllerClose(found->second);
                controllers_.erase(found);
                ReadGamepadPointer();
            }
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX ||
                event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
                ReadGamepadPointer();
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            GamepadButton(event.type == SDL_CONTROLLERBUTTONDOWN, event.cbutton.button);
            break;
        case SDL_MOUSEWHEEL: {
            int dy = event.wheel.y;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
            if (dy > 0) Push(TEventKind::WheelUp);
            if (dy < 0) Push(TEventKind::WheelDown);
            break;
        }
        default:
            break;
        }
    }

    // A mouse button, or a controller's button standing for one, at a window point.
    void PointerButton(bool down, int button, int rx, int ry)
    {
        if (OnToolbar(ry) || pressed_ != TToolbarButton::None) {
            ToolbarClick(down, button, rx, ry);
            return;
        }
        TPlatformEvent e;
        e.Kind = down ? TEventKind::MouseDown : TEventKind::MouseUp;
        e.Button = button == SDL_BUTTON_RIGHT    ? TMouseButton::Right
                   : button == SDL_BUTTON_MIDDLE ? TMouseButton::Middle
                                                 : TMouseButton::Left;
        ToPicture(rx, ry, e.X, e.Y);
        queue_.push_back(e);
    }

    // The stick and d-pad of every controller together move the one pointer.
    void ReadGamepadPointer()
    {
        int x = 0, y = 0;
        bool left = false, right = false, up = false, down = false;
        for (const auto& entry : controllers_) {
            SDL_GameController* c = entry.second; // a lambda cannot capture a structured binding in C++20
            auto axis = [&](SDL_GameControllerAxis a) {
                return static_cast<int>(SDL_GameControllerGetAxis(c, a));
            };
            auto held = [&](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; };
            if (std::abs(axis(SDL_CONTROLLER_AXIS_LEFTX)) > std::abs(x)) x = axis(SDL_CONTROLLER_AXIS_LEFTX);
            if (std::abs(axis(SDL_CONTROLLER_AXIS_LEFTY)) > std::abs(y)) y = axis(SDL_CONTROLLER_AXIS_LEFTY);
            left |= held(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
            right |= held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
            up |= held(SDL_CONTROLLER_BUTTON_DPAD_UP);
            down |= held(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        }
        bool was = gamepadPointer_.Moving();
        gamepadPointer_.SetStick(x, y);
        gamepadPointer_.SetPad(left, right, up, down);
        if (!was && gamepadPointer_.Moving()) {
            // Moving starts from where the pointer is (the window's centre when it is elsewhere).
            lastPointerStep_ = Now();
            if (!mouseInWindow_) {
                int w = 0, h = 0;
                SDL_GetWindowSize(window_, &w, &h);
                pointerX_ = w / 2;
                pointerY_ = h / 2;
            }
        }
    }

    void StepGamepadPointer()
    {
        if (!window_ || !gamepadPointer_.Moving()) return;
        int64_t now = Now();
        int dx = 0, dy = 0;
        gamepadPointer_.Step(now - lastPointerStep_, dx, dy);
        lastPointerStep_ = now;
        if (dx == 0 && dy == 0) return;
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        pointerX_ = std::clamp(pointerX_ + dx, 0, std::max(w - 1, 0));
        pointerY_ = std::clamp(pointerY_ + dy, 0, std::max(h - 1, 0));
        SDL_WarpMouseInWindow(window_, pointerX_, pointerY_);
    }

    // A = left click, B = right click, shoulders = the wheel, Start = the exit question, Back =
    // the toolbar's screen switch; the d-pad moves the pointer.
    void GamepadButton(bool down, int button)
    {
        switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
        case SDL_CONTROLLER_BUTTON_B: {
            // Enter for a focused list or a box, Esc for a box.
            // A release goes as its press went, whatever took the focus meanwhile.
            const bool a = button == SDL_CONTROLLER_BUTTON_A;
            bool& asKey = a ? aAsKey_ : bAsKey_;
            if (down)
                asKey = a ? gamepadFocus_ != TGamepadFocus::Pointer : gamepadFocus_ == TGamepadFocus::Dialog;
            if (asKey) {
                TPlatformEvent e;
                e.Kind = down ? TEventKind::KeyDown : TEventKind::KeyUp;
                e.Key = a ? 0x0D : 0x1B;
                queue_.push_back(e);
                break;
            }
            PointerButton(down, button == SDL_CONTROLLER_BUTTON_A ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT,
                          pointerX_, pointerY_);
            break;
        }
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            if (down) Push(TEventKind::WheelUp);
            break;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            if (down) Push(TEventKind::WheelDown);
            break;
        case SDL_CONTROLLER_BUTTON_START:
            if (down) Push(TEventKind::ExitButton);
            break;
        case SDL_CONTROLLER_BUTTON_BACK:
            if (down) Push(TEventKind::ScreenButton);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            ReadGamepadPointer();
            break;
        default:
            break;
        }
    }

    // A toolbar button acts when the left button is released over the button it went down on.
    void ToolbarClick(bool down, int button, int rx, int ry)
    {
        if (button != SDL_BUTTON_LEFT) return;
        TToolbarButton under = ToolbarButtonAt(rx, ry);
        if (down) {
            pressed_ = under;
        } else {
            TToolbarButton was = pressed_;
            pressed_ = TToolbarButton::None;
            if (was != TToolbarButton::None && was == under)
                Push(was == TToolbarButton::Exit ? TEventKind::ExitButton : TEventKind::ScreenButton);
        }
        DrawToolbar();
        Render(true);
    }

    bool virtualClock_;
    int64_t virtualNow_ = 0;
    std::unique_ptr<TSdlAudioOutput> audio_;
    std::chrono::steady_clock::time_point start_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* pictureTexture_ = nullptr;
    SDL_Texture* toolbarTexture_ = nullptr;
    SDL_Texture* sharpTexture_ = nullptr;
    int sharpFactor_ = 0;
    int toolbarWidth_ = 1;
    int textureWidth_ = 0, textureHeight_ = 0;
    TWindowPlace windowed_;   // the last windowed size and place
    bool borderless_ = false; // full screen as a window covering the display (no window manager)
    bool gamepadOn_ = false;
    std::map<SDL_JoystickID, SDL_GameController*> controllers_;
    TGamepadPointer gamepadPointer_;
    TGamepadFocus gamepadFocus_ = TGamepadFocus::Pointer;
    bool aAsKey_ = false, bAsKey_ = false;
    int pointerX_ = 0, pointerY_ = 0; // the pointer's last place in the window, in points
    bool mouseInWindow_ = false;
    int64_t lastPointerStep_ = 0;
    TWindowSetup setup_;
    int zoom_ = 100;
    bool fullScreen_ = false;
    bool toolbarShown_ = false;
    TToolbarButton pressed_ = TToolbarButton::None;
    std::deque<TPlatformEvent> queue_;
    std::function<void()> displayLost_;
    bool textInput_ = false;
    bool joinText_ = false;
    TRect caret_;
    SDL_Rect placed_{-1, -1, -1, -1};
};

// Called from inside the window system's library, which cannot go on: no SDL call, no teardown.
[[noreturn]] void EndForLostDisplay()
{
    if (LivePlatform) LivePlatform->DisplayLostFileWork();
    std::fputs("rukoplay: the display connection was lost\n", stderr);
    _exit(1);
}

} // namespace

std::unique_ptr<TPlatform> CreateSdlPlatform(bool virtualClock)
{
    return std::make_unique<TSdlPlatform>(virtualClock);
}

} // namespace ruko
