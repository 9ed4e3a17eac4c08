#include "shell/componenthooks.h"

#include <cstdio>

#include "archive/vrfiles.h"
#include "base/error.h"
#include "base/globals.h"
#include "base/text.h"
#include "base/tryreading.h"
#include "cinema/cinema.h"
#include "cinema/motion.h"
#include "components/baselist.h"
#include "components/frame.h"
#include "components/images.h"
#include "components/label.h"
#include "components/message.h"
#include "components/prevmenu.h"
#include "components/textbox.h"
#include "engine/componentkinds.h"
#include "engine/objcommands.h"
#include "engine/project.h"
#include "engine/runhost.h"
#include "engine/runtime.h"
#include "graphics/bromcache.h"
#include "params/paramcollection.h"
#include "platform/cursorfile.h"
#include "platform/trace.h"
#include "records/history.h"
#include "records/readmarks.h"
#include "shell/runobjects.h"
#include "shell/screenman.h"
#include "shell/textlog.h"

namespace ruko {

namespace {

TPlatform* CursorPlatform = nullptr;
constexpr int VkMiddleButton = 4;
// Where the trace last said text input was (empty: off).
TRect NotedTextInput;
bool NotedTextInputOn = false;

// The pointer follows the cursor file of the component under it, else the title's default
// ("@Cursor"); a file that cannot be read or decoded shows the standard pointer.
void ShowCursorFile(std::string& shown)
{
    std::string wanted = ComponentsCursorName();
    if (wanted.empty() && ParamMan) wanted = ParamMan->Cursor;
    if (!CursorPlatform || wanted == shown) return;
    shown = wanted;
    TCursorImage image;
    bool decoded = false;
    // A cursor file that cannot be read leaves the default pointer.
    if (!wanted.empty() && FileManager)
        decoded = TryReading([&] {
                      return DecodeCursorFile(FileManager->LoadFile(wanted), image);
                  }).value_or(false);
    CursorPlatform->SetCursorImage(decoded ? &image : nullptr);
}

// The platform's text input follows the focused text box: on while one takes typed text, with
// the input method's candidates at its caret.
void FollowTextBoxes()
{
    if (!CursorPlatform) return;
    CursorPlatform->SetGamepadFocus(ComponentsListHasFocus() ? TGamepadFocus::List : TGamepadFocus::Pointer);
    TRect caret;
    const bool wanted = ComponentsTextInputWanted(caret);
    if (wanted || CursorPlatform->TextInputOn()) CursorPlatform->SetTextInput(wanted, caret);
    // The trace tells where the input method was asked to open, in window coordinates.
    if (!TraceEnabled()) return;
    const TRect place = wanted ? CursorPlatform->TextInputPlace() : TRect();
    if (wanted != NotedTextInputOn || !(place == NotedTextInput)) {
        NotedTextInputOn = wanted;
        NotedTextInput = place;
        char line[96];
        if (wanted)
            std::snprintf(line, sizeof line, "text input at %d,%d %dx%d", place.Left, place.Top,
                          place.Width(), place.Height());
        else
            std::snprintf(line, sizeof line, "text input off");
        TraceNote(uint32_t(GameTime), line);
    }
}

// The run's services as the player gives them: warnings in a box, the platform's clipboard, and
// the text log told of message pages.
class TPlayerComponentHost final : public TRunComponentHost
{
  public:
    TPlayerComponentHost(TPlatform& platform, TTextLog* log) : platform_(platform), log_(log) {}

    void Warn(const std::string& text) override { platform_.WarningBox(Utf8ToCp932("警告"), text); }
    std::optional<std::string> ClipboardText() override { return platform_.GetClipboardText(); }
    bool SetClipboardText(const std::string& utf8) override
    {
        platform_.SetClipboardText(utf8);
        return true;
    }
    void PageStarted(const TRukoMes& message, bool read) override
    {
        if (log_)
            log_->PageStarted(GameTime, message.Name, message.GetIndex(), message.GetCount(), read,
                              message.GetText());
    }
    void PageShown(const TRukoMes& message) override
    {
        if (log_) log_->PageShown(GameTime, message.Name, message.GetIndex());
    }

  private:
    TPlatform& platform_;
    TTextLog* log_;
};

} // namespace

void InstallComponentHooks(TGameHooks& hooks, TRunObjects& objects)
{
    TRunObjects* run = &objects;
    hooks.InitializeComponents = [run](TStartContext& context) {
        CursorPlatform = &context.Platform;
        RegisterComponentKinds(ComponentKinds());
        run->ShownCursor.clear();
        run->ComponentHost = std::make_unique<TPlayerComponentHost>(context.Platform, context.TextLog);
        if (run->Engine)
            run->Components =
                std::make_unique<TComponentList>(run->Engine->Events(), 8, 8, run->ComponentHost.get());
        run->Histories.Create();
        run->ReadMarks.Create();
        if (Bases) Bases->FinishTransfersAtOnce = context.Platform.IsHeadless();
        if (Bases) Bases->EffectRandom.Seed(context.Seed);
        TBromFileSource files;
        files.Exists = [](const std::string& name) { return FileManager && FileManager->Exists(name); };
        // The cache asks Exists first, so Load runs only while the file manager is there.
        files.Load = [](const std::string& name) { return FileManager->LoadFile(name); };
        // The identification code is the project's, known once the project is read.
        run->Pictures.Create(std::move(files), 0);
        if (run->Engine)
            run->Engine->Services().ForgetPicture = [](const std::string& name) {
                if (BromMan) BromMan->Forget(name);
            };
    };
    auto createProject = hooks.CreateProject;
    if (createProject)
        hooks.CreateProject = [createProject, run](TStartContext& context) -> std::optional<TProjectInfo> {
            std::optional<TProjectInfo> info = createProject(context);
            if (info) ComponentsSetScreenSize(info->ScreenWidth, info->ScreenHeight);
            if (run->Pictures && run->Engine && run->Engine->Project())
                run->Pictures->IdentCode = run->Engine->Project()->IdentCode;
            return info;
        };
    hooks.TakeInputSnapshot = [run] {
        ComponentsInputStep(FrameDelta);
        if (run->Engine) run->Engine->Services().Input = ComponentsInputFlags();
        ShowCursorFile(run->ShownCursor);
        FollowTextBoxes();
    };
    hooks.UpdateComponents = [] {
        ComponentsUpdateStep();
        FollowTextBoxes();
    };
    hooks.DrawComponents = [](TFrameSurface& surface) {
        TDrawResult result;
        result.Dirty = ComponentsDrawInto(surface.Pixels.data(), surface.Width, surface.Height);
        return result;
    };
    hooks.KeyDown = [](int code) { ComponentsKey(code, true); };
    hooks.KeyUp = [](int code) { ComponentsKey(code, false); };
    // The middle button has no place among the components' two buttons: titles see it as the
    // virtual key VK_MBUTTON (4), where Windows lists it.
    hooks.MouseDown = [](TMouseButton button, int x, int y) {
        if (button == TMouseButton::Middle) return ComponentsKey(VkMiddleButton, true);
        ComponentsMouseDown(button == TMouseButton::Left, x, y);
    };
    hooks.MouseUp = [](TMouseButton button, int x, int y) {
        if (button == TMouseButton::Middle) return ComponentsKey(VkMiddleButton, false);
        ComponentsMouseUp(x, y);
    };
    hooks.MouseMove = [](int x, int y) { ComponentsMouseMove(x, y); };
    hooks.Wheel = [](bool up) { ComponentsWheel(up); };
    hooks.TextInput = [](const std::string& utf8) { ComponentsTextInput(utf8); };
    hooks.TextEditing = [](const std::string& utf8, int start, int length) {
        ComponentsTextEditing(utf8, start, length);
    };
    hooks.ReleaseAllInput = [] { ComponentsReleaseInput(); };
    hooks.FinalizeComponents = [run] {
        if (CursorPlatform && CursorPlatform->TextInputOn()) CursorPlatform->SetTextInput(false, TRect());
        run->FreeComponents();
    };
}

} // namespace ruko
