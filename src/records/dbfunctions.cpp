/*
 * Runs the script's table functions, named DB..., against a TDBManager. CallTableFunction takes a
 * TFuncCall whose Row indexes the builtin function table and looks up a body through BodiesByRow,
 * which maps the names in TableRows to rows once. Each body reads its arguments, works on the
 * active table or on one found by name, and writes its answer into the call's result. A body with
 * nothing to work on answers through SetZero, so the answer still fits the function's declared
 * result kind. ReadTableFile loads a whole table file from the archive for DBLoadTsvFile and
 * refuses empty or oversized files.
 */
#include "records/dbfunctions.h"

#include "archive/vrfiles.h"
#include "base/text.h"
#include "params/paramcollection.h"

#include <array>
#include <string_view>

namespace ruko {

namespace {

// A table file larger than this is refused rather than read into memory.
constexpr int64_t MaxTableFileBytes = int64_t{1} << 26;

using TTableBody = void (*)(TDBManager&, TFuncCall&, const TTableFiles&);

// Gives nullptr for an argument past the end, so a body can treat trailing arguments as optional.
const TCustomParam* OptionalArg(const TFuncCall& call, size_t i)
{
    // Index i is checked against ArgCount before Arg is called, so an absent argument never
    // reaches Arg.
    return i < call.ArgCount() ? &call.Arg(i) : nullptr;
}

bool FlagArg(const TFuncCall& call, size_t i)
{
    // An absent argument counts as false.
    const TCustomParam* arg = OptionalArg(call, i);
    return arg && arg->GetFlag();
}

TCustomParam& Result(TFuncCall& call)
{
    // Every body writes its answer through this reference; Result.Value is assumed to point at the
    // value to fill.
    return *call.Result.Value;
}

// What a function answers when it has nothing to work on: false, 0, 0.0 or "" by its kind.
void SetZero(TFuncCall& call)
{
    // The kind comes from the function's row in the builtin table, not from the arguments, so the
    // zero always matches the declared result type.
    switch (BuiltinFunctions[call.Row].ResultKind) {
    case ptFlag:
        Result(call).SetFlag(false);
        break;
    case ptFloat:
        Result(call).SetFloat(0);
        break;
    case ptStr:
        Result(call).SetStr(std::string());
        break;
    default:
        Result(call).SetInt(0);
        break;
    }
}

// Reads through the table's typed getter, so the stored field type may differ from `kind`: an int
// field read as ptStr gives its decimal text. It answers false for an invalid record or field,
// such as index -1 for an unknown name, or for a kind not listed, and leaves `out` unchanged in
// that case.
bool ReadField(TDBTable& table, int32_t record, int32_t field, uint8_t kind, TCustomParam& out)
{
    switch (kind) {
    case ptInt: {
        int32_t v = 0;
        if (!table.GetInt(record, field, v)) return false;
        out.SetInt(v);
        return true;
    }
    case ptFloat: {
        Extended v = 0;
        if (!table.GetFloat(record, field, v)) return false;
        out.SetFloat(v);
        return true;
    }
    case ptFlag: {
        bool v = false;
        if (!table.GetBool(record, field, v)) return false;
        out.SetFlag(v);
        return true;
    }
    case ptStr: {
        std::string v;
        if (!table.GetStr(record, field, v)) return false;
        out.SetStr(v);
        return true;
    }
    default:
        return false;
    }
}

// This is the reverse conversion through the table's typed setters. It answers false for an
// invalid record or field or an unlisted kind.
bool WriteField(TDBTable& table, int32_t record, int32_t field, uint8_t kind, const TCustomParam& value)
{
    switch (kind) {
    case ptInt:
        return table.SetInt(record, field, value.GetInt());
    case ptFloat:
        return table.SetFloat(record, field, value.GetFloat());
    case ptFlag:
        return table.SetBool(record, field, value.GetFlag());
    case ptStr:
        return table.SetStr(record, field, value.GetStr());
    default:
        return false;
    }
}

// The records of `table` that match the criteria in arguments first .. first + 3 (names, values,
// ignoreCase, partial); every record when names or values is absent.
std::vector<int32_t> SelectByArgs(TDBTable& table, const TFuncCall& call, size_t first)
{
    std::vector<int32_t> rows;
    // Absent name or value arguments are passed as null, and Select then takes every record.
    table.Select(rows, OptionalArg(call, first), OptionalArg(call, first + 1), FlagArg(call, first + 2),
                 FlagArg(call, first + 3));
    return rows;
}

// --- bodies ---

void CreateTableBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    // CreateTable answers an index, or a negative number on failure, so any result of 0 or more
    // counts as success.
    Result(call).SetFlag(db.CreateTable(call.Arg(0).GetStr(), call.Arg(1).GetFlag()) >= 0);
}

void SetActiveBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    Result(call).SetFlag(db.SetActive(call.Arg(0).GetStr()));
}

void AddFieldBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    TDBTable* table = db.ActiveTable();
    // With no active table the answer is false.
    if (!table) return SetZero(call);
    // The optional third argument is the field length, 0 when absent. AddField checks it only for
    // string fields.
    const TCustomParam* length = OptionalArg(call, 2);
    Result(call).SetFlag(table->Fields.AddField(call.Arg(0).GetStr(), call.Arg(1).GetInt(),
                                                length ? length->GetInt() : 0) >= 0);
}

void SetRecNoBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    TDBTable* table = db.ActiveTable();
    if (!table) return SetZero(call);
    // A negative argument sets RecNo to -1, which means no current record, and still answers true.
    Result(call).SetFlag(table->SetRecNo(call.Arg(0).GetInt()));
}

void InsertBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    TDBTable* table = db.ActiveTable();
    if (!table) return SetZero(call);
    // Append adds a zero-filled record and makes it current, so the writes below go into the new
    // record.
    if (!table->Append()) return SetZero(call);
    // Argument i is written into field i, converted from the argument's own type. Arguments beyond
    // the field count fail the table's validity check and are skipped without error. The result
    // stays true.
    for (size_t i = 0; i < call.ArgCount(); ++i)
        WriteField(*table, table->RecNo, static_cast<int32_t>(std::min<size_t>(i, INT32_MAX)),
                   call.Arg(i).GetVarType(), call.Arg(i));
    Result(call).SetFlag(true);
}

void DeleteBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    TDBTable* table = db.ActiveTable();
    // Without a current record nothing is deleted and the answer is false.
    if (!table || !table->CurrentRecord()) return SetZero(call);
    Result(call).SetFlag(table->Delete());
}

template <uint8_t Kind> void GetBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    TDBTable* table = db.ActiveTable();
    // An unknown field name gives index -1, which ReadField refuses, so the answer becomes the
    // zero of Kind.
    if (!table ||
        !ReadField(*table, table->RecNo, table->Fields.IndexOf(call.Arg(0).GetStr()), Kind, Result(call)))
        SetZero(call);
}

template <uint8_t Kind> void SetBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    TDBTable* table = db.ActiveTable();
    // Like DBDelete, a write needs a current record; argument 0 names the field and argument 1 is
    // the value.
    if (!table || !table->CurrentRecord()) return SetZero(call);
    Result(call).SetFlag(
        WriteField(*table, table->RecNo, table->Fields.IndexOf(call.Arg(0).GetStr()), Kind, call.Arg(1)));
}

void RecordCountBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    // With an argument the table is looked up by name, otherwise the active one is used. The
    // answer is -1 when there is no such table, so callers can tell that apart from an empty table
    // (0).
    const TDBTable* table = call.ArgCount() > 0 ? db.Find(call.Arg(0).GetStr()) : db.ActiveTable();
    Result(call).SetInt(table ? table->RecordCount() : -1);
}

// A single body serves all four cursor moves. The member pointer chosen in TableRows picks First,
// Last, Next or Prior.
template <bool (TDBTable::*Move)()> void MoveBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    TDBTable* table = db.ActiveTable();
    if (!table) return SetZero(call);
    Result(call).SetFlag((table->*Move)());
}

void LocateBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    TDBTable* table = db.ActiveTable();
    if (!table) return SetZero(call);
    std::vector<int32_t> rows;
    // Unlike SelectByArgs, the names and values arguments are required here. The cursor moves to
    // the first matching record, in table order, and stays where it was when nothing matches.
    table->Select(rows, &call.Arg(0), &call.Arg(1), FlagArg(call, 2), FlagArg(call, 3));
    if (!rows.empty()) table->RecNo = rows.front();
    Result(call).SetFlag(!rows.empty());
}

void LoadTsvFileBody(TDBManager& db, TFuncCall& call, const TTableFiles& files)
{
    TDBTable* table = db.ActiveTable();
    if (!table) return SetZero(call);
    // A missing, empty or oversized file answers false without touching the table.
    std::optional<std::string> text = ReadTableFile(files, call.Arg(0).GetStr());
    Result(call).SetFlag(text && table->LoadFromText(*text));
}

// Stores `value` into `out` read as `kind`.
void AssignAs(uint8_t kind, TCustomParam& out, const TCustomParam& value)
{
    // The default branch covers ptStr and any other kind, which are all stored as text.
    switch (kind) {
    case ptInt:
        out.SetInt(value.GetInt());
        break;
    case ptFloat:
        out.SetFloat(value.GetFloat());
        break;
    case ptFlag:
        out.SetFlag(value.GetFlag());
        break;
    default:
        out.SetStr(value.GetStr());
        break;
    }
}

std::optional<TDBManager::TFound> FindDirectByArgs(const TDBManager& db, const TFuncCall& call)
{
    // The first six arguments go to FindDirect unchanged; argument 6 is left for the value or the
    // fallback.
    return db.FindDirect(call.Arg(0).GetStr(), &call.Arg(1), &call.Arg(2), call.Arg(3).GetFlag(),
                         call.Arg(4).GetFlag(), call.Arg(5).GetStr());
}

template <uint8_t Kind> void DirectGetBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    auto found = FindDirectByArgs(db, call);
    // If the record cannot be found or the field cannot be read, the answer is argument 6
    // converted to Kind, so the caller's default comes back.
    if (!found || !ReadField(*found->Table, found->Record, found->Field, Kind, Result(call)))
        AssignAs(Kind, Result(call), call.Arg(6));
}

template <uint8_t Kind> void DirectSetBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    auto found = FindDirectByArgs(db, call);
    // Argument 6 is the value to write. The answer is false when no record is found or the write
    // is refused.
    Result(call).SetFlag(found && WriteField(*found->Table, found->Record, found->Field, Kind, call.Arg(6)));
}

void CopyTableBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    TDBTable* table = db.ActiveTable();
    if (!table) return SetZero(call);
    // Records are chosen in the active table by arguments 1 to 4 and handed to CopyRowsTo with the
    // target name in argument 0.
    Result(call).SetFlag(db.CopyRowsTo(call.Arg(0).GetStr(), SelectByArgs(*table, call, 1)));
}

void InsertTableBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    // Argument 0 names the source table. The records are selected in the source by arguments 1 to
    // 4, and an active table must also exist.
    TDBTable* source = db.Find(call.Arg(0).GetStr());
    if (!db.ActiveTable() || !source) return SetZero(call);
    Result(call).SetFlag(db.InsertRowsFrom(call.Arg(0).GetStr(), SelectByArgs(*source, call, 1)));
}

void DeleteTableBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    // With an argument the named table is deleted, otherwise the active one. The answer is false
    // when there is no active table.
    if (call.ArgCount() > 0) return Result(call).SetFlag(db.DeleteTable(call.Arg(0).GetStr()));
    const TDBTable* table = db.ActiveTable();
    Result(call).SetFlag(table && db.DeleteTable(table->Name));
}

void CopyBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    TDBTable* table = db.ActiveTable();
    if (!table || !table->CurrentRecord()) return SetZero(call);
    Result(call).SetFlag(db.CopyCurrentTo(call.Arg(0).GetStr()));
}

void ClearTableBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    db.Clear();
    // The answer is false even after Clear has run.
    Result(call).SetFlag(false);
}

void SortBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    TDBTable* table = db.ActiveTable();
    // Sort pairs key names with descending flags by position, so both lists must be given.
    if (!table || call.ArgCount() < 2) return SetZero(call);
    table->Sort(call.Arg(0), call.Arg(1));
    Result(call).SetFlag(true);
}

void GetActiveBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    const TDBTable* table = db.ActiveTable();
    Result(call).SetStr(table ? table->Name : std::string());
}

void GetRecNoBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    const TDBTable* table = db.ActiveTable();
    Result(call).SetInt(table ? table->RecNo : -1);
}

void ClearRecordBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    TDBTable* table = call.ArgCount() > 0 ? db.Find(call.Arg(0).GetStr()) : db.ActiveTable();
    if (table) table->ClearRecords();
    Result(call).SetFlag(table != nullptr);
}

void GetTableCountBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    Result(call).SetInt(db.TableCount());
}

void GetTableBody(TDBManager& db, TFuncCall& call, const TTableFiles&)
{
    const int32_t i = call.Arg(0).GetInt();
    // Argument 0 is read before ArgCount is checked. Out-of-range indexes answer false.
    if (call.ArgCount() < 2 || i < 0 || i >= db.TableCount()) return SetZero(call);
    const TDBTable& table = db.Table(i);
    // Arguments 1 and, optionally, 2 are outputs: the table's name and its persistence flag are
    // written back into them.
    call.Arg(1).SetStr(table.Name);
    if (call.ArgCount() >= 3) call.Arg(2).SetFlag(table.Persistent != 0);
    Result(call).SetFlag(true);
}

struct TTableRow
{
    // This name is looked up with FindBuiltinFunction to find the row.
    const char* Name;
    TTableBody Body;
};

// A name that FindBuiltinFunction does not know is skipped, and its row keeps no body.
constexpr TTableRow TableRows[] = {
    {"DBCreateTable", CreateTableBody},
    {"DBSetActive", SetActiveBody},
    {"DBAddField", AddFieldBody},
    {"DBSetRecNo", SetRecNoBody},
    {"DBInsert", InsertBody},
    {"DBDelete", DeleteBody},
    {"DBGetInt", GetBody<ptInt>},
    {"DBSetInt", SetBody<ptInt>},
    {"DBGetFloat", GetBody<ptFloat>},
    {"DBSetFloat", SetBody<ptFloat>},
    {"DBGetBool", GetBody<ptFlag>},
    {"DBSetBool", SetBody<ptFlag>},
    {"DBGetStr", GetBody<ptStr>},
    {"DBSetStr", SetBody<ptStr>},
    {"DBRecordCount", RecordCountBody},
    {"DBFindFirst", MoveBody<&TDBTable::First>},
    {"DBFindLast", MoveBody<&TDBTable::Last>},
    {"DBFindNext", MoveBody<&TDBTable::Next>},
    {"DBFindPrior", MoveBody<&TDBTable::Prior>},
    {"DBLocate", LocateBody},
    {"DBLoadTsvFile", LoadTsvFileBody},
    {"DBDirectGetInt", DirectGetBody<ptInt>},
    {"DBDirectSetInt", DirectSetBody<ptInt>},
    {"DBDirectGetFloat", DirectGetBody<ptFloat>},
    {"DBDirectSetFloat", DirectSetBody<ptFloat>},
    {"DBDirectGetBool", DirectGetBody<ptFlag>},
    {"DBDirectSetBool", DirectSetBody<ptFlag>},
    {"DBDirectGetStr", DirectGetBody<ptStr>},
    {"DBDirectSetStr", DirectSetBody<ptStr>},
    {"DBCopyTable", CopyTableBody},
    {"DBDeleteTable", DeleteTableBody},
    {"DBInsertTable", InsertTableBody},
    {"DBCopy", CopyBody},
    {"DBClearTable", ClearTableBody},
    {"DBSort", SortBody},
    {"DBGetActive", GetActiveBody},
    {"DBGetRecNo", GetRecNoBody},
    {"DBClearRecord", ClearRecordBody},
    {"DBGetTableCount", GetTableCountBody},
    {"DBGetTable", GetTableBody},
};

// Bodies by row, looked up from the names so row numbers stay written only in the function table.
const std::array<TTableBody, BuiltinFunctionCount>& BodiesByRow()
{
    // Built once, on the first call, by a static local. Rows with no entry stay null, and
    // CallTableFunction then does nothing for them.
    static const std::array<TTableBody, BuiltinFunctionCount> bodies = [] {
        std::array<TTableBody, BuiltinFunctionCount> byRow{};
        for (const TTableRow& row : TableRows)
            if (int i = FindBuiltinFunction(row.Name); i >= 0) byRow[static_cast<size_t>(i)] = row.Body;
        return byRow;
    }();
    return bodies;
}

} // namespace

std::optional<std::string> ReadTableFile(const TTableFiles& files, const std::string& name)
{
    // With no file set or an empty name there is nothing to read.
    if (!files.Files || name.empty()) return std::nullopt;
    // Available, when set, decides whether the file exists in place of Files->Exists.
    if (!(files.Available ? files.Available(name) : files.Files->Exists(name))) return std::nullopt;
    std::unique_ptr<TRangeStream> stream = files.Files->OpenRange(name);
    // Zero-size files are refused as well. The limit is 1 << 26 = 67108864 bytes.
    if (!stream || stream->GetSize() <= 0 || stream->GetSize() > MaxTableFileBytes) return std::nullopt;
    std::string text(static_cast<size_t>(stream->GetSize()), '\0');
    // A short read counts as failure rather than returning part of the text.
    if (stream->Read(text.data(), stream->GetSize()) != stream->GetSize()) return std::nullopt;
    return text;
}

void CallTableFunction(TDBManager& tables, TFuncCall& call, const TTableFiles& files)
{
    // An out-of-range row returns at once and leaves the result unwritten.
    if (call.Row < 0 || call.Row >= BuiltinFunctionCount) return;
    if (TTableBody body = BodiesByRow()[static_cast<size_t>(call.Row)]) body(tables, call, files);
}

} // namespace ruko
