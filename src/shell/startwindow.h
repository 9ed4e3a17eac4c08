#pragma once
// The start window: what the player shows when it is started with no title (as the desktop menu
// starts it). It lists the titles played before, offers the desktop's folder dialog and the demo
// when it is installed, and answers with the folder to play, as if it had been given on the
// command line. Drawn by the player in the grey look of its other dialogs.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/rect.h"
#include "platform/platform.h"
#include "shell/recent.h"

namespace ruko {

class TCustomDIBX;
class TFontPixelManager;

enum class TStartChoice
{
    None,
    Play,   // the selected recent title
    Choose, // the folder dialog
    Demo,
    Quit
};

class TStartWindow
{
  public:
    static constexpr int Width = 560, Height = 384;
    static constexpr int VisibleRows = 6;

    // `found[i]` tells whether titles[i]'s folder is still there.
    TStartWindow(std::vector<TRecentTitle> titles, std::vector<bool> found, bool demo, bool japanese);

    void HandleEvent(const TPlatformEvent& event);
    TStartChoice Choice() const { return choice_; }
    // Back to the window after a choice that led nowhere (a dialog cancelled, a folder gone).
    void ClearChoice();
    int Selected() const { return selected_; } // -1 when the list is empty
    const std::vector<TRecentTitle>& Titles() const { return titles_; }
    bool TakeChanged() { return std::exchange(changed_, false); }

    // Where things are, in picture coordinates: the row shown at `visible` (0..VisibleRows-1)
    // and the buttons (an empty rectangle for one not shown).
    TRect RowRect(int visible) const;
    TRect ButtonRect(TStartChoice button) const;

    // `when` turns a time of LastPlayed into its text (local time).
    void Paint(TCustomDIBX& surface, TFontPixelManager& glyphs,
               const std::function<std::string(int64_t)>& when) const;

  private:
    enum class TFocus
    {
        List,
        Choose,
        Demo,
        Play,
        Quit
    };
    std::vector<TFocus> FocusOrder() const;
    static TStartChoice ChoiceOf(TFocus focus);
    void KeyDown(int key);
    void Select(int index);
    void Scroll(int rows);
    void Press(TStartChoice choice);
    int RowAt(int x, int y) const;
    TStartChoice ButtonAt(int x, int y) const;
    TRect ListRect() const;
    int FirstShown() const { return top_; }

    std::vector<TRecentTitle> titles_;
    std::vector<bool> found_;
    bool demo_;
    bool japanese_;
    std::string heading_, listLabel_, empty1_, empty2_, missing_;
    std::string chooseText_, demoText_, playText_, quitText_;
    int selected_ = -1;
    int top_ = 0; // the first row shown
    TFocus focus_ = TFocus::Choose;
    TStartChoice pushed_ = TStartChoice::None; // the button held down by the mouse
    bool pushedOver_ = false;
    int pressedRow_ = -1; // a row pressed while it was already selected: its release plays it
    bool shift_ = false;
    bool changed_ = true;
    TStartChoice choice_ = TStartChoice::None;
};

// The folder a host path plays: a folder holding "install.dat" or "game.dat", or the folder of a
// "game.dat" file (any letter case); "" when the path holds no title.
std::string TitleFolderOf(const std::string& hostPath);

// The demo title installed with the player: share/rukoplayer/demo beside the executable's folder
// (or the demo of the build tree); "" when there is none.
std::string InstalledDemoFolder(const std::string& executableFolder);

struct TStartRun
{
    std::vector<TRecentTitle> Titles;
    std::string DemoFolder;               // "" when not installed
    std::string SnapshotBox;              // the window as shown when it is answered (PNG)
    std::string Snapshot;                 // the window as shown when it closes without a title
    std::function<bool()> EndRequested{}; // an end signal closes it
};

struct TStartResult
{
    std::optional<std::string> Folder; // the title to play; none when the window was closed
    bool FilesOk = true;               // every snapshot asked for was written
};

// Shows the window until a title is chosen or it is closed. Headless runs answer from the input
// script, and the window closes when the script has nothing left for it (or after 60 s).
TStartResult RunStartWindow(TPlatform& platform, const TStartRun& run);

} // namespace ruko
