/*
 * Writes the game record of a save slot, reads it back whole, and puts a read record into the
 * running title. WriteGameRecord streams the version, caption, resume page and index, then
 * components, histories, scenario state, variables and tables in a fixed order, and ReadGameRecord
 * reads them back in that same order. Reading fills a TGameRecord with freshly loaded parts and
 * touches the running title only through the scenario state the TCallMan reads, which the record's
 * destructor passes back to AbandonState. Commit then hands each part over in a set order, enters
 * the resume page and lets every component restore itself. Both the writer and the reader
 * dereference Calls and Variables, so those two parts must be set.
 */
#include "engine/gamesave.h"

#include "base/error.h"
#include "base/text.h"
#include "components/baselist.h"
#include "components/component.h"
#include "engine/savedata.h"
#include "io/bigstream.h"
#include "io/fields.h"

namespace ruko {
namespace {

// The legacy settings of the default history format kept with the variables of older saves.
void ApplyLegacyMetrics(TRukoHistoryFormatManager& histories, TParamCollection& variables)
{
    // Only variables read from an older save carry these metrics; otherwise the default format
    // keeps what it has.
    if (!variables.LoadedHistoryMetrics) return;
    const TLegacyHistoryMetrics& m = *variables.LoadedHistoryMetrics;
    histories.Default().Metrics =
        THistoryMetrics{m.FontHeight, m.FontBorder, m.FontShadow, m.Width, m.Height, m.LineSpace};
    // Cleared once applied, so a later commit does not apply the same metrics again.
    variables.LoadedHistoryMetrics.reset();
}

} // namespace

std::string UnusableSaveMessage()
{
    // Converted to CP932, the encoding the engine's other text uses.
    return Utf8ToCp932("このセーブデータは使用できません\r\n終了してください");
}

std::vector<uint8_t> WriteGameRecord(const std::string& caption, const std::string& resumePage,
                                     int32_t resumeIndex, const TGameParts& parts)
{
    TKwBigMemoryStream s;
    WriteU32(s, GameSaveVersion);
    WriteStr(s, caption);
    WriteStr(s, resumePage);
    WriteInt(s, resumeIndex);
    // A missing part is written as an empty default object, so the layout stays the same and the
    // reader can read every section in turn.
    if (parts.Components)
        parts.Components->SaveToStream(s);
    else
        TRukoBaseList().SaveToStream(s);
    if (parts.Histories)
        parts.Histories->SaveToStream(s);
    else
        TRukoHistoryFormatManager().SaveToStream(s);
    parts.Calls->SaveToStream(s);
    parts.Variables->SaveVariables(s);
    if (parts.Tables)
        parts.Tables->SaveToStream(s, false);
    else
        TDBManager().SaveToStream(s, false);
    return s.TakeBytes();
}

TGameRecord ReadGameRecord(const std::vector<uint8_t>& bytes, const TGameParts& parts)
{
    TKwBigMemoryStream s(bytes);
    TGameRecord record;
    record.parts_ = parts;
    record.Version = ReadU32(s);
    // Versions older than OldestGameSaveVersion get the old-format error, while versions newer
    // than GameSaveVersion are treated as damaged.
    if (record.Version < OldestGameSaveVersion)
        RaiseError(Utf8ToCp932(
            "セーブファイルの形式が古いため読めません\r\nsave.dat を削除してから実行してください"));
    if (record.Version > GameSaveVersion) RaiseDamaged();
    const int32_t version = static_cast<int32_t>(record.Version);
    record.Caption = ReadStr(s);
    record.ResumePage = ReadStr(s);
    record.ResumeIndex = ReadInt(s);
    record.components_ =
        TRukoBaseList::ReadFromStream(s, version, parts.Components ? &parts.Components->Host() : nullptr);
    record.histories_ = TRukoHistoryFormatManager::ReadFromStream(s, version);
    record.calls_ = std::make_unique<TCallMan::TLoadedState>(parts.Calls->ReadState(s, version));
    record.variables_ = parts.Variables->ReadVariables(s, version);
    // Records before version 123 have no table section, so tables_ stays empty and Commit leaves
    // the running tables alone.
    if (record.Version >= 123) record.tables_ = TDBManager::ReadFromStream(s, false);
    // The resume page must be there before anything is replaced.
    if (!record.ResumePage.empty() && !parts.Calls->GetPage(record.ResumePage, false)) RaiseDamaged();
    return record;
}

TGameRecord::~TGameRecord()
{
    try {
        // A destructor must not throw, so an ERukoError raised while abandoning the state is
        // swallowed.
        if (calls_ && parts_.Calls) parts_.Calls->AbandonState(*calls_);
    } catch (const ERukoError&) {
        // The state it gives back was written by the command itself a moment ago.
    }
}

void TGameRecord::Commit()
{
    // Names in the scenario state and the variables resolve against the components just taken.
    if (parts_.Components && components_) parts_.Components->Commit(*components_);
    if (calls_) parts_.Calls->CommitState(*calls_);
    if (variables_) parts_.Variables->CommitVariables(std::move(*variables_));
    if (histories_ && parts_.Histories) {
        parts_.Histories->Commit(std::move(*histories_));
        // Runs after the history commit, so the legacy metrics land on the default format that was
        // just installed.
        if (parts_.Variables) ApplyLegacyMetrics(*parts_.Histories, *parts_.Variables);
    }
    if (tables_ && parts_.Tables) parts_.Tables->Commit(std::move(*tables_));
    // A negative resume index starts at the top of the page; for example, -3 becomes 0.
    if (!ResumePage.empty()) parts_.Calls->EnterResumePage(ResumePage, ResumeIndex > 0 ? ResumeIndex : 0);
    // The loop runs over a copy of the items, so a component that changes the list while restoring
    // does not disturb it.
    if (parts_.Components)
        for (TRukoObject* obj : std::vector<TRukoObject*>(parts_.Components->Items()))
            obj->RestoreAfterLoad();
}

} // namespace ruko
