// The message window and the history: texts of text-insert commands composed through the
// window's message data, shown pages noted into the history, and history pages shown.
#include "components/message.h"
#include "records/history.h"

namespace ruko {

void TRukoMes::CommitHistory()
{
    if (TRukoHistoryFormatManager* histories = Host().Histories()) histories->Commit(GetName());
}

void TRukoMes::NoteShownPage()
{
    const TWdPage* page = CurrentPage();
    if (!ReadRecord || PageName.empty() || !page) return;
    ArmReadMark();
    TRukoHistoryFormatManager* histories = Host().Histories();
    if (!histories) return;
    int32_t rangeStart = 0, rangeEnd = -1;
    PageSourceRange(Word, *page, rangeStart, rangeEnd);
    histories->NoteText(GetName(), THistorySize{Width, Height}, PageName, PageMarks(*page), PageIndex,
                        rangeEnd, rangeStart, CommandPos);
}

void TRukoMes::Recompose(bool historyMode)
{
    ClearPages();
    PageIndex = -1;
    TRukoHistoryFormatManager* histories = Host().Histories();
    MesData.Compose(Word, Pages, historyMode, histories ? histories->Pages : nullptr);
}

void TRukoMes::Rebuild(bool postStart, bool historyMode)
{
    Invalidate();
    Text.clear();
    CommitHistory();
    ScrollY = 0;
    Recompose(historyMode);
    if (Pages.empty()) return;
    // The page now shown is the one noted, under the key of the text it belongs to.
    PageIndex = 0;
    NoteShownPage();
    if (postStart) PostPlayStart();
    Dirty = Restart = true;
}

void TRukoMes::InsertText(const std::string& pageName, int32_t commandPos, bool record)
{
    ReadRecord = false;
    HistoryView = false;
    if (record) {
        ReadRecord = true;
        PageName = pageName;
        CommandPos = commandPos;
    }
    MesData.ReferTo(pageName, commandPos);
    Rebuild(true, false);
}

void TRukoMes::ShowHistory(const TRukoNewHistory& history, int64_t start, int64_t count, bool view)
{
    HistoryView = view;
    HistoryStart = history.Show(start, count, MesData);
    // History pages are neither noted again nor marked read.
    ReadRecord = false;
    PageName.clear();
    CommandPos = 0;
    Rebuild(true, true);
}

} // namespace ruko
