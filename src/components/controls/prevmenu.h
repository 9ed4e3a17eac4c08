#pragma once
// The preview menu (LT_PREVMENU): a menu file's buttons as pictures (`TRukoPrevImages`, children
// of the menu with system names), each with pictures for its states and a second picture, its
// preview, shown elsewhere while the button is under the pointer or selected. Buttons with a
// positive group are radio buttons, with a negative one toggles; a click on a button without a
// group may play a settle picture and preview before the menu finishes (`Busy` counts them).
#include "components/images.h"
#include "components/prevmenufile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ruko {

class TBromCollection;
class TRukoPrevMenu;

// A button or preview picture of a menu. A new source resets alpha, angle, zoom, mirroring and
// the clip size; a picture that does not repeat tells its menu when it has ended, at every step,
// and never asks to be destroyed itself.
class TRukoPrevImages final : public TRukoImages
{
  public:
    using TRukoImages::TRukoImages;

    void SetSource(const std::string& name);
    // The picture has nothing to play: no frames and no motion.
    bool Empty() const { return GetCount() == 0 && !HasMotion(); }
    // Not repeating, and the last frame has run out (or the motion ended).
    bool AtEnd() const;
    int Step() override;

  protected:
    int AnimationEnded() override { return 0; }
    int MotionEnded() override { return 0; }
    bool SetOwn(int id, const TCustomParam& source) override;

  private:
    TRukoPrevMenu* Menu() const;
};

// One button as the menu keeps it: the file's values with names resolved.
struct TRukoPrevMenuData
{
    std::array<std::string, MenuFileCount> Files;
    bool DownOnPrevRepeat = false, DownOffPrevRepeat = false;
    int32_t PrevLeft = 0, PrevTop = 0;
    std::string Name;
    int32_t Index = 0;
    int32_t Group = 0;

    const std::string& File(TMenuFile f) const { return Files[f]; }
};

// The menu's buttons: their pictures and previews (by handle: scripts may delete them), their
// data, and the picture files held in the image cache while the menu stands.
class TPrevMenuList
{
  public:
    TPrevMenuList() = default;
    TPrevMenuList(const TPrevMenuList&) = delete;
    TPrevMenuList& operator=(const TPrevMenuList&) = delete;
    ~TPrevMenuList();

    std::vector<TComponentHandle> Images;
    std::vector<TComponentHandle> Previews;
    std::vector<TRukoPrevMenuData> Data;
    // Held file names (each once, compared without regard to case).
    std::vector<std::string> HeldNames;

    int32_t Count() const { return int32_t(Data.size()); }
    // Holds each picture file of `names` that is not held yet (none without a cache).
    void Hold(TBromCollection* cache, const std::vector<std::string>& names);
    // Destroys the pictures and previews in `list` and releases the held files.
    void Clear(TRukoBaseList* list);

  private:
    std::vector<std::pair<class TBromItem*, class TBromCollection*>> held_;
};

class TRukoPrevMenu : public TRukoControl
{
  public:
    explicit TRukoPrevMenu(TRukoBaseList* owner);
    ~TRukoPrevMenu() override;

    std::string Source;
    bool Paused = false, AutoScrapFlag = false, RClickScrapFlag = false;
    std::string OnSelect, IdleCommand, OnMapIn, OnMapOut, PlayEndCommand;
    TPrevMenuList Items;
    int32_t Hover = -1;
    int32_t PressedIndex = -1;
    int32_t Busy = 0;
    // The stored flags, one per button.
    std::vector<uint8_t> EnabledFlags, VisibleFlags, SelectedFlags;

    uint8_t GetCompoType() const override { return LT_PREVMENU; }
    bool IsPaused() const override { return Paused; }
    const std::string& OnIdle() const override { return IdleCommand; }
    const std::string& OnPlayEnd() const override { return PlayEndCommand; }
    bool AutoScrap() const override { return AutoScrapFlag; }
    bool RClickScrap() const override { return RClickScrapFlag; }
    bool ClosesOnRightClick() const override { return true; }

    using TRukoControl::GetVisible;
    using TRukoControl::SetVisible;

    void SetSource(const std::string& name);
    // The buttons of a read menu file (names relative to `folder`), on an empty menu.
    void MakeButtons(const TContSelList& file, const std::string& folder);
    int32_t Count() const { return Items.Count(); }

    // Item states; an index outside the buttons reads false, 0 or "" and changes nothing.
    bool GetEnabled(int32_t i) const;
    void SetEnabled(int32_t i, bool f);
    bool GetVisible(int32_t i) const;
    void SetVisible(int32_t i, bool f);
    bool GetSelected(int32_t i) const;
    void SetSelected(int32_t i, bool f);
    int32_t GetGroupIndex(int32_t i) const;
    std::string GetItemText(int32_t i) const;
    int32_t IndexOfName(const std::string& name) const;

    void SetHover(int32_t i);
    void Click();
    void Finish();
    void AnimationEnded(TRukoPrevImages& image);
    void ShowPreview(int32_t i, const std::string& file, int32_t priority, bool repeat);
    // The picture a button shows at rest ("" none).
    std::string RestImage(int32_t i) const;
    // The first button whose picture is under (x, y), or −1.
    int32_t ButtonAt(int32_t x, int32_t y);
    TRukoPrevImages* ButtonImage(int32_t i) const;
    TRukoPrevImages* PreviewImage(int32_t i) const;

    int Step() override;
    TRukoControl* HitTest(int32_t x, int32_t y, uint32_t acceptedMask) override;
    const std::string& GetCursorName() const override;
    void MouseMove(int32_t x, int32_t y) override;
    void MouseLeave(TRukoControl* next) override;
    void LButtonDown(int32_t x, int32_t y) override;
    void LButtonUp(int32_t x, int32_t y) override;
    void RButtonDown(int32_t x, int32_t y) override;
    void KeyRepeat(const std::vector<int32_t>& keys) override;
    bool HandleRightClick() override;

    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;

  protected:
    bool GetOwn(int id, TCustomParam& target) override;
    bool SetOwn(int id, const TCustomParam& source) override;

  private:
    bool Valid(int32_t i) const { return i >= 0 && i < Count(); }
    // Path, or DisImagePath for a disabled button that has one.
    const std::string& PlainImage(int32_t i) const;
    void ShowImage(int32_t i, const std::string& file, bool repeat);
    // A group's other button that is selected now, or −1.
    int32_t SelectedOfGroup(int32_t i) const;
    void PostItem(const std::string& command, uint8_t code, int32_t i);
    bool PointerOverMenu() const;
    // A settle picture or preview that will not end (gone, hidden, without frames, replaced)
    // counts as ended.
    void CheckSettling();
    void SettleEnded(size_t k);
    void Build(const std::string& name);

    // The settle pictures still running: the image and the source it plays.
    struct TSettling
    {
        TComponentHandle Image;
        std::string Source;
    };
    std::vector<TSettling> settling_;
};

} // namespace ruko
