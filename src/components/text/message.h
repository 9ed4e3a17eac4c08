#pragma once
// The message window: marked-up text laid out into pages by its own text document, one page
// played (typed) at a time, with links, wait points and the events of the markup. Scripts turn
// pages through PR_INDEX; the window never turns a page itself.
#include "components/component.h"
#include "records/mesdata.h"
#include "words/kwword.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ruko {

class TRukoMes : public TRukoControl
{
  public:
    explicit TRukoMes(TRukoBaseList* owner);
    ~TRukoMes() override;

    TKwWord Word;
    TWdPageList Pages;
    TRukoNewMesData MesData; // what a text insert or the history gives the window to show
    int32_t PageIndex = -1;
    int32_t ScrollY = 0;
    int32_t HistoryLine = 0;
    std::string OnPlaying, OnPlayStart, OnPlayEndCommand, OnLink, OnNotify, OnIdleCommand;
    bool Paused = false, TextPaused = false;
    int32_t TextDelay = 256;
    bool ReadRecord = false;
    std::string PageName;
    int32_t CommandPos = 0;
    std::string Text;
    int32_t StartDelay = 0;
    bool Dirty = false, Restart = false;
    bool CaptureLink = false;
    // Set by showing the history (with its start line's index in its page); kept and saved only.
    bool HistoryView = false;
    int32_t HistoryStart = 0;
    // Kept, saved and restored; their accessors are not properties.
    std::array<std::string, 3> KeptTexts;
    // The saved playback state of every page, from a load until RestoreAfterLoad.
    std::vector<uint8_t> PendingPageStates;

    uint8_t GetCompoType() const override { return LT_MES; }
    bool IsPaused() const override { return Paused; }
    const std::string& OnIdle() const override { return OnIdleCommand; }
    const std::string& OnPlayEnd() const override { return OnPlayEndCommand; }

    // A plain text through PR_TEXT.
    void SetText(const std::string& text);
    // The text block of the text-insert command at `commandPos` of `pageName`, shown from its
    // first page; `record` keeps the page name and command position as the key of its read
    // marks and of its history entries.
    void InsertText(const std::string& pageName, int32_t commandPos, bool record);
    // Lines or entries `start` .. `start + count − 1` of a history, as one display page.
    void ShowHistory(const TRukoNewHistory& history, int64_t start, int64_t count, bool view);
    // Commits the pending text, composes the pages from MesData, shows page 0 and notes it.
    void Rebuild(bool postStart, bool historyMode);
    // Frees the pages and composes them again from MesData; no history, event or page change.
    void Recompose(bool historyMode);
    // The current page's text ("" without one).
    std::string GetText() const;
    void SetIndex(int32_t index);
    int32_t GetIndex() const { return PageIndex; }
    int32_t GetCount() const { return int32_t(Pages.size()); }
    bool IsPlaying() const;
    void NotifyEvent(const std::string& text);
    TWdPage* CurrentPage() const;

    int Step() override;
    void Paint(TCustomDIBX& surface) override;
    void MouseMove(int32_t x, int32_t y) override;
    void MouseLeave(TRukoControl* next) override;
    void LButtonDown(int32_t x, int32_t y) override;
    TRukoControl* HitTest(int32_t x, int32_t y, uint32_t acceptedMask) override;
    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;
    // Lays the saved text out again and puts every page back where it was, without an event,
    // then arms the read mark of the page shown.
    void RestoreAfterLoad() override;

  protected:
    bool GetOwn(int id, TCustomParam& target) override;
    bool SetOwn(int id, const TCustomParam& source) override;

  private:
    // Frees the pages and sizes the document to the window.
    void ClearPages();
    void Compose(const std::string& text);
    // A recorded page just shown: its text becomes pending in the history (committed when the
    // window shows something else) and its read mark pending (committed once it is complete).
    void NoteShownPage();
    void CommitHistory();
    void LoadPageStates(const std::vector<uint8_t>& block);
    bool PageRead() const;
    void ArmReadMark();
    void PostPlayStart();
    void ApplyPause();
    void SyncGeometry();
    void Highlight(int32_t x, int32_t y);
};

} // namespace ruko
