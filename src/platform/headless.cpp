// The headless back end: no window and no devices; time moves only when the player waits, and
// input comes from the script, so a run is the same every time.
#include <cstdio>
#include <deque>
#include <optional>
#include <string>

#include "base/text.h"
#include "platform/platform.h"

namespace ruko {
namespace {

class THeadlessPlatform final : public TPlatform
{
  public:
    // The script is a list of timed entries read in order from next_. Nothing is taken from it
    // until the virtual clock reaches an entry's time.
    explicit THeadlessPlatform(TInputScript input) : script_(std::move(input)) {}

    bool IsHeadless() const override { return true; }

    // The clock starts at 0 and moves only through Wait, so every reading depends on the waits
    // made so far.
    int64_t Now() override { return clock_; }
    void Wait(int ms) override
    {
        // A zero or negative wait leaves the clock as it is but still lets the audio sink catch up
        // to the current time.
        if (ms > 0) clock_ += ms;
        audio_.Sink().Advance(clock_);
    }

    // The setup is only remembered; SetCaption updates its caption.
    void OpenWindow(const TWindowSetup& setup) override { setup_ = setup; }
    void SetCaption(const std::string& captionCp932) override { setup_.CaptionCp932 = captionCp932; }
    void Present(const TFrameView&, const std::vector<TRect>&, int) override {}
    bool SetFullScreen(bool full) override
    {
        fullScreen_ = full;
        return true;
    }
    bool IsFullScreen() const override { return fullScreen_; }
    // A fixed imaginary display, so mode choices repeat.
    std::vector<TDisplayMode> DisplayModes() override
    {
        // Each mode is width, height, bits and refresh rate, always in this order.
        return {{640, 480, 32, 60},
                {800, 600, 32, 60},
                {1024, 768, 32, 60},
                {1280, 720, 32, 60},
                {1920, 1080, 32, 60}};
    }
    int DesktopBits() override { return 32; }

    // Script entries due by now are queued first, so an entry timed at or before the clock is
    // returned by this same call.
    bool PollEvent(TPlatformEvent& event) override
    {
        TakeDueEvents();
        if (queue_.empty()) return false;
        event = queue_.front();
        queue_.pop_front();
        return true;
    }
    // Takes due entries first, so a Move at or before the current time is already reflected in the
    // position.
    void GetMouse(int& x, int& y) override
    {
        TakeDueEvents();
        x = mouseX_;
        y = mouseY_;
    }
    // Moves the position without queuing an event; later script events start from this position.
    void WarpMouse(int x, int y) override
    {
        mouseX_ = x;
        mouseY_ = y;
    }

    // The caret is kept only while text input is on, and reset to an empty rectangle when it is
    // turned off.
    void SetTextInput(bool on, const TRect& caret) override
    {
        textInput_ = on;
        caret_ = on ? caret : TRect();
    }
    bool TextInputOn() const override { return textInput_; }
    TRect TextInputPlace() const override { return caret_; }
    std::string GetClipboardText() override { return clipboard_; }
    void SetClipboardText(const std::string& utf8) override { clipboard_ = utf8; }

    // A scripted Cancel, like any value not matched above, becomes TBoxAnswer::Cancel. Null means
    // the script held no answer by now.
    std::optional<TBoxAnswer> TakeScriptedAnswer() override
    {
        std::optional<TScriptAnswer> answer = TakeAnswer();
        if (!answer) return std::nullopt;
        switch (*answer) {
        case TScriptAnswer::Yes:
            return TBoxAnswer::Yes;
        case TScriptAnswer::No:
            return TBoxAnswer::No;
        case TScriptAnswer::Ok:
            return TBoxAnswer::Ok;
        case TScriptAnswer::Cancel:
            break;
        }
        return TBoxAnswer::Cancel;
    }
    // True while an event is queued or a later Move, Press, Release, KeyDown or KeyUp entry
    // remains. Wheel, exit, answer, choice, clipboard, text and compose entries do not count.
    bool ScriptedInputLeft() override
    {
        TakeDueEvents();
        if (!queue_.empty()) return true;
        for (size_t i = next_; i < script_.size(); ++i)
            switch (script_[i].Action) {
            case TScriptAction::Move:
            case TScriptAction::Press:
            case TScriptAction::Release:
            case TScriptAction::KeyDown:
            case TScriptAction::KeyUp:
                return true;
            default:
                break;
            }
        return false;
    }

    // Only logs the address and reports failure; nothing is opened.
    bool OpenUrl(const std::string& urlUtf8) override
    {
        std::fprintf(stderr, "rukoplay: (headless) not opening %s\n", urlUtf8.c_str());
        return false;
    }
    bool CaptureWindow(std::vector<uint32_t>&, int&, int&) override { return false; }

    std::optional<std::string> ChooseFile(TFileDialogKind kind, const std::string& filterUtf8) override
    {
        static const char* const Kinds[] = {"open file", "save file", "folder"};
        // The log line gets no newline until the outcome is printed below, so request and result
        // read as one line.
        std::fprintf(stderr, "rukoplay: dialog [%s]%s%s", Kinds[static_cast<int>(kind)],
                     filterUtf8.empty() ? "" : " ", filterUtf8.c_str());
        TakeDueEvents();
        std::optional<std::string> chosen;
        // Each dialog uses up one scripted choice, in order. An empty entry is a cancel, and with
        // no entries left the dialog is cancelled too.
        if (!choices_.empty()) {
            if (!choices_.front().empty()) chosen = choices_.front();
            choices_.pop_front();
        }
        // Folder answers always end in '/', so "saves" becomes "saves/".
        if (chosen && kind == TFileDialogKind::Folder && chosen->back() != '/') *chosen += '/';
        std::fprintf(stderr, " -> %s\n", chosen ? chosen->c_str() : "cancelled");
        return chosen;
    }

    TAudioOutput& Audio() override { return audio_; }

  private:
    // Headless sound is always the sink: the frames due are pulled as the virtual clock moves.
    class THeadlessAudio final : public TAudioOutput
    {
      public:
        explicit THeadlessAudio(THeadlessPlatform& owner) : owner_(owner) {}
        // Starts the sink at the current virtual clock, so frames are pulled from that moment as
        // Wait advances it.
        bool Open() override
        {
            sink_.Start(owner_.clock_);
            return false;
        }
        bool IsOpen() const override { return sink_.IsStarted(); }
        bool PullsOnMainThread() const override { return true; }
        void SetSource(TAudioSource* source) override { sink_.SetSource(source); }
        int64_t FramesPulled() const override { return sink_.FramesPulled(); }
        void SetCapture(const std::string& wavPath) override { sink_.SetCapture(wavPath); }
        TClockedAudioSink& Sink() { return sink_; }

      private:
        THeadlessPlatform& owner_;
        TClockedAudioSink sink_;
    };

    // Moves every script entry whose time is at or before the clock, in script order, into the
    // event queue, or into the answer, choice or clipboard stores. Every reader of input calls
    // this first.
    void TakeDueEvents()
    {
        while (next_ < script_.size() && script_[next_].Time <= clock_) {
            const TScriptEvent& s = script_[next_++];
            TPlatformEvent e;
            // Events that carry no position of their own report the pointer's current position.
            e.X = mouseX_;
            e.Y = mouseY_;
            // Any value other than Right or Middle maps to the left button.
            e.Button = s.Button == TScriptButton::Right    ? TMouseButton::Right
                       : s.Button == TScriptButton::Middle ? TMouseButton::Middle
                                                           : TMouseButton::Left;
            switch (s.Action) {
            case TScriptAction::Move:
                mouseX_ = e.X = s.X;
                mouseY_ = e.Y = s.Y;
                e.Kind = TEventKind::MouseMove;
                break;
            case TScriptAction::Press:
                e.Kind = TEventKind::MouseDown;
                break;
            case TScriptAction::Release:
                e.Kind = TEventKind::MouseUp;
                break;
            case TScriptAction::KeyDown:
                e.Kind = TEventKind::KeyDown;
                e.Key = s.Key;
                break;
            case TScriptAction::KeyUp:
                e.Kind = TEventKind::KeyUp;
                e.Key = s.Key;
                break;
            case TScriptAction::WheelUp:
                e.Kind = TEventKind::WheelUp;
                break;
            case TScriptAction::WheelDown:
                e.Kind = TEventKind::WheelDown;
                break;
            case TScriptAction::ExitButton:
                e.Kind = TEventKind::ExitButton;
                break;
            // Answers, choices and clipboard text are stored, not queued as events, so `continue`
            // skips the push below.
            case TScriptAction::Answer:
                answers_.push_back(s.Answer);
                continue;
            case TScriptAction::Choose:
                choices_.push_back(s.Path);
                continue;
            case TScriptAction::Clipboard:
                clipboard_ = s.Text;
                continue;
            case TScriptAction::Text:
            case TScriptAction::Compose:
                // Text and compose entries that arrive while text input is off are logged and
                // dropped, not kept for later.
                if (!textInput_) {
                    std::fprintf(stderr,
                                 "rukoplay: (headless) text input is off at %lld ms: dropped %s \"%s\"\n",
                                 static_cast<long long>(s.Time),
                                 s.Action == TScriptAction::Text ? "text" : "compose", s.Text.c_str());
                    continue;
                }
                e.Text = s.Text;
                if (s.Action == TScriptAction::Compose) {
                    e.Kind = TEventKind::TextEditing;
                    e.Start = s.Start;
                    e.Length = s.Length;
                    break;
                }
                // As SDL delivers a long commit: in pieces, which join again into one event.
                e.Kind = TEventKind::TextInput;
                // e.Text was set to the whole text above. It is rebuilt from TextPieces, so the
                // event carries exactly what joining the pieces gives.
                e.Text.clear();
                for (const std::string& piece : TextPieces(s.Text))
                    e.Text += piece;
                break;
            }
            queue_.push_back(e);
        }
    }

    // Pops the oldest stored answer after taking due entries; null when none is waiting.
    std::optional<TScriptAnswer> TakeAnswer()
    {
        TakeDueEvents();
        if (answers_.empty()) return std::nullopt;
        TScriptAnswer a = answers_.front();
        answers_.pop_front();
        return a;
    }

    TInputScript script_;
    // Index of the first script entry not yet taken; entries before it have been consumed.
    size_t next_ = 0;
    std::deque<TPlatformEvent> queue_;
    std::deque<TScriptAnswer> answers_;
    std::deque<std::string> choices_; // "" = cancel
    int64_t clock_ = 0;
    int mouseX_ = 0, mouseY_ = 0;
    bool fullScreen_ = false;
    bool textInput_ = false;
    TRect caret_;
    std::string clipboard_;
    TWindowSetup setup_;
    // Declared after clock_, because Open reads the owner's clock.
    THeadlessAudio audio_{*this};
};

} // namespace

std::unique_ptr<TPlatform> CreateHeadlessPlatform(TInputScript input)
{
    return std::make_unique<THeadlessPlatform>(std::move(input));
}

} // namespace ruko
