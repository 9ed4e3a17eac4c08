/*
 * Holds a run's script variables. Each item pairs a name with a value object; the collection owns
 * every item in items_ and keeps a folded-name index whose buckets list items in the order they
 * were indexed. Name lookups go through Visible, which picks the newest local of CurrentScope or
 * else the oldest global; temporaries of the innermost frame are searched before the index. Every
 * change to the index or to scopes moves generation_ on, so per-step lookup caches know to look
 * again. Loading is split into a Read phase that builds detached items and a Commit phase that
 * changes the collection, so a stream that raises while being read leaves the variables untouched.
 */
#include "params/paramcollection.h"
#include "params/steprules.h"

#include "base/error.h"
#include "base/text.h"
#include "io/fields.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

namespace ruko {

// Default collection used by the argument-less TRukoParser::Execute, which returns false while
// this is null.
TParamCollection* ParamMan = nullptr;

namespace {

std::string FoldName(std::string_view name)
{
    // Index keys are built here, so every key stored in index_ is in this folded form.
    return LowerCaseText(name);
}

// The folded form of a name in a reused buffer: lookups run for every operand of every step, so
// they should not allocate. Only single-byte A-Z fold; trail bytes stay as they are.
const std::string& FoldForLookup(std::string_view name)
{
    // One buffer per thread; the returned reference stays valid only until the next call on the
    // same thread, so callers use it at once as a search key.
    static thread_local std::string folded;
    folded.assign(name);
    for (size_t pos = 0; pos < folded.size();) {
        // Stepping by CharLength keeps a trail byte that happens to fall in the A-Z range from
        // being folded.
        size_t length = CharLength(folded, pos);
        if (length == 1 && folded[pos] >= 'A' && folded[pos] <= 'Z')
            folded[pos] = static_cast<char>(folded[pos] - 'A' + 'a');
        pos += length;
    }
    return folded;
}

// SameText for temporaries, with a quick answer for the usual cases: byte-equal names, and names
// that differ in a byte no folding could reconcile (folding only ever touches ASCII letters).
bool SameTempName(std::string_view a, std::string_view b)
{
    // Example: "@Tmp" and "@tmp" are not byte-equal but agree after lowering, so SameText decides;
    // "ab" and "ac" fail at the second byte without calling SameText.
    if (a.size() != b.size()) return false;
    bool exact = true;
    for (size_t k = 0; k < a.size(); ++k) {
        char x = a[k], y = b[k];
        if (x == y) continue;
        exact = false;
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(x) != lower(y)) return false;
    }
    // Byte-equal names return true here without the slower SameText.
    return exact || SameText(a, b);
}

// The class code a value is written and re-created under: references are 0 even when bound
// (their forwarded type code would make the loader read their record as elements).
uint8_t ClassCode(const TCustomParam& value)
{
    // Used both when writing the type code in front of an item and when making the throwaway
    // object that keeps an unnamed record's bytes in step.
    return value.StorageKind() == ptVar ? uint8_t{ptVar} : value.GetVarType();
}

std::unique_ptr<TCustomParam> CreateForLoad(uint8_t code)
{
    // Unknown codes raise RaiseDamaged instead of returning null, so loaders can dereference the
    // result directly.
    std::unique_ptr<TCustomParam> value = CreateParamByType(code);
    if (!value) RaiseDamaged();
    return value;
}

// Smallest item record: type code, empty name, and the shortest value record and trailer.
constexpr int64_t MinItemBytes = 1 + 4 + 8 + 7;

uint64_t NextGeneration()
{
    // One counter for the whole program: collection ids and generations come from the same
    // sequence, so no two collections share an id and no generation value repeats.
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}

} // namespace

// --- TParamCollectionItem ---

void TParamCollectionItem::SetName(const std::string& name)
{
    // Rejects empty names, names containing a space and names starting with a digit.
    if (name.empty() || name.find(' ') != std::string::npos || (name[0] >= '0' && name[0] <= '9'))
        RaiseError(FormatText(Utf8ToCp932("\"%s\"：変数名が不正です").c_str(), name.c_str()));
    // Unindexing must use the old name: doing it after the assignment would search the new key and
    // leave a stale pointer in the old bucket.
    if (owner_) owner_->UnindexName(*this);
    name_ = name;
    if (owner_) owner_->IndexName(*this);
}

void TParamCollectionItem::CreateValue(uint8_t code)
{
    std::unique_ptr<TCustomParam> value = CreateParamByType(code);
    // Codes with the high bit set are refused even when CreateParamByType would build them.
    if (!value || (code & 0x7F) != code)
        RaiseError(FormatText(Utf8ToCp932("%d:不正な変数です").c_str(), code));
    Value = std::move(value);
}

bool TParamCollectionItem::IsSystem() const
{
    // Plain values and references answer without the type search: this runs for every variable
    // whenever a call returns.
    return Value->StorageKind() == TCustomParam::OtherStorage &&
           dynamic_cast<const TParamSystem*>(Value.get()) != nullptr;
}

void TParamCollectionItem::SaveItem(TKwBigStream& s) const
{
    // Record layout, mirrored field by field by LoadItem: name, value record, Persistent byte,
    // SpareFlag byte, ScopeId int, Local byte. WriteItems puts the class code in front.
    WriteStr(s, name_);
    Value->SaveToStream(s);
    WriteByte(s, Persistent);
    WriteByte(s, SpareFlag);
    WriteInt(s, ScopeId);
    WriteByte(s, Local);
}

void TParamCollectionItem::LoadItem(TKwBigStream& s)
{
    std::string name = ReadStr(s);
    // An unnamed record is read into a throwaway object of the same class so the stream stays in
    // step; the item keeps its value and ReadItems later drops it.
    if (name.empty()) {
        CreateForLoad(ClassCode(*Value))->LoadFromStream(s);
    } else {
        // Items read by ReadItems have no owner yet, so SetName only validates here and indexing
        // waits for Commit.
        SetName(name);
        Value->LoadFromStream(s);
    }
    Persistent = ReadByte(s);
    SpareFlag = ReadByte(s);
    ScopeId = ReadInt(s);
    Local = ReadByte(s);
}

void TParamCollectionItem::ConvertFrom(const TCustomParam& src)
{
    // Scratch kept between calls: a call's return converts its result here every time.
    static thread_local std::vector<int32_t> extents;
    extents.clear();
    // Dimensions are copied first so the element loop can write every index src holds.
    for (int32_t d = 0; d < src.GetDimCount(); ++d)
        extents.push_back(src.GetDim(d));
    TCustomParam& target = *Value;
    target.SetDims(extents);
    uint8_t code = target.GetVarType();
    // Each element is read through the getter of the target's kind, converting as it goes; for
    // example a float source into an int target goes through GetIntAt. A target of any other kind
    // keeps the new dimensions and no elements.
    for (int32_t i = 0, n = src.GetCount(); i < n; ++i) {
        switch (code) {
        case ptInt:
            target.SetIntAt(i, src.GetIntAt(i));
            break;
        case ptFloat:
            target.SetFloatAt(i, src.GetFloatAt(i));
            break;
        case ptFlag:
            target.SetFlagAt(i, src.GetFlagAt(i));
            break;
        case ptStr:
            target.SetStrAt(i, src.GetStrAt(i));
            break;
        default:
            return;
        }
    }
}

// --- TParamCollection ---

TParamCollection::TParamCollection() : id_(NextGeneration())
{
    // One system item per row, in row order; owner_ is set before SetName so SetName also indexes
    // each one.
    for (int row = 0; row < SystemVariableCount; ++row) {
        auto item = std::make_shared<TParamCollectionItem>(
            std::make_unique<TParamSystem>(static_cast<uint8_t>(row), *this));
        item->owner_ = this;
        items_.push_back(item);
        item->SetName(SystemVariables[row].Name);
    }
}

TParamCollection::~TParamCollection()
{
    // Items can outlive the collection through shared pointers held elsewhere; clearing owner_
    // stops their SetName from calling back into a destroyed collection.
    for (const TParamItemPtr& item : items_)
        item->owner_ = nullptr;
}

void TParamCollection::IndexName(TParamCollectionItem& item)
{
    // The generation moves on even for an unnamed item, which costs cached lookups only a fresh
    // search.
    generation_ = NextGeneration();
    if (!item.name_.empty()) index_[FoldName(item.name_)].push_back(&item);
}

void TParamCollection::UnindexName(TParamCollectionItem& item)
{
    generation_ = NextGeneration();
    if (item.name_.empty()) return;
    auto found = index_.find(FoldName(item.name_));
    if (found == index_.end()) return;
    // The bucket stays in the map even when emptied, so a bucket pointer remembered by FindIndexed
    // keeps pointing at it.
    std::erase(found->second, &item);
}

TParamCollectionItem* TParamCollection::Find(std::string_view name) const
{
    // Temporaries are searched only inside a frame, newest first; a temp-like name not found there
    // still falls through to the index.
    if (!frames_.empty() && steprules::IsTempName(name)) {
        const std::vector<TParamCollectionItem*>& temps = frames_.back()->items_;
        for (auto it = temps.rbegin(); it != temps.rend(); ++it)
            if (SameTempName((*it)->name_, name)) return *it;
    }
    auto found = index_.find(FoldForLookup(name));
    return found == index_.end() ? nullptr : Visible(found->second);
}

TParamCollectionItem* TParamCollection::FindIndexed(std::string_view name, TNameRef& place) const
{
    // The remembered bucket belongs to one collection, keyed by id_; another collection or a first
    // use looks the bucket up again.
    if (place.Store != id_) {
        // operator[] creates an empty bucket for an unknown name, so a variable declared later
        // lands in the very bucket remembered here.
        place.Named = &index_[FoldName(name)];
        place.Store = id_;
    }
    return Visible(*place.Named);
}

TParamCollectionItem* TParamCollection::Visible(const std::vector<TParamCollectionItem*>& named) const
{
    // The newest local of the current depth wins; otherwise the oldest global.
    TParamCollectionItem* global = nullptr;
    // Walks newest to oldest, overwriting global each time so the last one kept is the oldest.
    // Example: bucket [G1, L(scope 2), G2] with CurrentScope 2 returns L; with CurrentScope 3 it
    // returns G1.
    for (auto it = named.rbegin(); it != named.rend(); ++it) {
        TParamCollectionItem* item = *it;
        if (item->Local) {
            if (item->ScopeId == CurrentScope) return item;
        } else {
            global = item;
        }
    }
    return global;
}

TParamCollectionItem* TParamCollection::FindDeclared(std::string_view name, bool local) const
{
    auto found = index_.find(FoldForLookup(name));
    if (found == index_.end()) return nullptr;
    const std::vector<TParamCollectionItem*>& named = found->second;
    // A local lookup sees only the current scope and ignores globals; a global lookup takes the
    // oldest global and ignores locals entirely.
    if (local) {
        for (auto it = named.rbegin(); it != named.rend(); ++it)
            if ((*it)->Local && (*it)->ScopeId == CurrentScope) return *it;
        return nullptr;
    }
    for (TParamCollectionItem* item : named)
        if (!item->Local) return item;
    return nullptr;
}

TParamCollectionItem& TParamCollection::AddVariable(uint8_t code)
{
    // An unnamed variable is never indexed, so it is reachable only through a pointer or a
    // reference's Target.
    auto item = std::make_shared<TParamCollectionItem>(nullptr);
    item->CreateValue(code);
    item->owner_ = this;
    items_.push_back(item);
    return *item;
}

TParamCollectionItem& TParamCollection::AddVariable(uint8_t code, const std::string& name)
{
    auto item = std::make_shared<TParamCollectionItem>(nullptr);
    item->CreateValue(code);
    // owner_ is still null here, so SetName only validates and the explicit IndexName below
    // indexes the item once.
    item->SetName(name);
    item->owner_ = this;
    items_.push_back(item);
    IndexName(*item);
    return *item;
}

void TParamCollection::Remove(TParamCollectionItem& item)
{
    // System items and items of another collection are left as they are.
    if (item.IsSystem() || item.owner_ != this) return;
    for (size_t i = items_.size(); i-- > 0;) {
        if (items_[i].get() == &item) {
            UnindexName(item);
            item.owner_ = nullptr;
            // Erasing the shared pointer may destroy the item, which is why unindexing and
            // clearing owner_ happen first.
            items_.erase(items_.begin() + static_cast<ptrdiff_t>(i));
            return;
        }
    }
}

void TParamCollection::RemoveWhere(const std::function<bool(const TParamCollectionItem&)>& doomed)
{
    // Removing moves the generation on (UnindexName); a pass that removes nothing, as most call
    // returns do, leaves remembered lookups valid.
    std::erase_if(items_, [&](const TParamItemPtr& item) {
        // System items stay whatever the predicate says.
        if (!doomed(*item) || item->IsSystem()) return false;
        UnindexName(*item);
        item->owner_ = nullptr;
        return true;
    });
}

std::unique_ptr<TCustomParam> TParamCollection::Snapshot(std::string_view name) const
{
    TParamCollectionItem* item = Find(name);
    if (!item) return nullptr;
    uint8_t code = item->Value->GetVarType();
    // Only int, float, flag and string kinds can be captured; any other kind raises with the name.
    if (code < ptInt || code > ptStr)
        RaiseError(FormatText(Utf8ToCp932("%s:不正な変数です").c_str(), std::string(name).c_str()));
    // A plain value is cloned; system variables and references go through CopyAsKind so the caller
    // gets a plain value of the reported kind.
    if (ClassCode(*item->Value) == code && !item->IsSystem()) return item->Value->Clone();
    return CopyAsKind(*item->Value, code);
}

void TParamCollection::DeleteScope(int32_t id)
{
    // Most call returns leave no variable of their scope: a plain look comes before the removal.
    auto doomed = [id](const TParamCollectionItem& item) { return item.ScopeId == id && !item.IsSystem(); };
    if (std::none_of(items_.begin(), items_.end(), [&](const TParamItemPtr& item) { return doomed(*item); }))
        return;
    RemoveWhere(doomed);
}

void TParamCollection::WriteItems(TKwBigStream& s, bool persistent) const
{
    // Only items of the requested group are written, and system items never are.
    std::vector<TParamCollectionItem*> remaining;
    for (const TParamItemPtr& item : items_)
        if (!item->IsSystem() && (item->Persistent != 0) == persistent) remaining.push_back(item.get());
    // The count is written up front; the loop below writes each remaining item exactly once, so
    // the count always matches.
    WriteU32(s, static_cast<uint32_t>(remaining.size()));

    // A reference is written after the variable it refers to, so the loader can bind it by name.
    std::unordered_set<std::string> written;
    auto writeOne = [&](TParamCollectionItem* item) {
        WriteByte(s, ClassCode(*item->Value));
        item->SaveItem(s);
        written.insert(FoldName(item->Name()));
    };
    // Example: remaining [A, R] with R referring to A. The pass reaches R first (it walks from the
    // end), skips it because A is not written yet, writes A, and the next pass writes R. Items
    // therefore leave in dependency order, not in items_ order.
    while (!remaining.empty()) {
        bool progress = false;
        for (size_t i = remaining.size(); i-- > 0;) {
            TParamCollectionItem* item = remaining[i];
            if (auto* ref = dynamic_cast<TParamVar*>(item->Value.get())) {
                TParamItemPtr target = ref->Target.lock();
                // A reference with no live target is written at once; the written check goes by
                // folded name, so any written variable of that name counts.
                if (target && !written.count(FoldName(target->Name()))) continue;
            }
            writeOne(item);
            remaining.erase(remaining.begin() + static_cast<ptrdiff_t>(i));
            progress = true;
        }
        // Targets outside this group (system or persistent variables) or reference cycles: the
        // rest goes out as it is; the loader binds each by name to whatever exists then.
        if (!progress) {
            for (size_t i = remaining.size(); i-- > 0;)
                writeOne(remaining[i]);
            remaining.clear();
        }
    }
}

std::vector<TParamItemPtr> TParamCollection::ReadItems(TKwBigStream& s) const
{
    // Only builds detached items and never touches the collection, so a failure part way discards
    // everything read so far.
    uint32_t count = ReadU32(s);
    CheckCount(s, count, MinItemBytes);
    std::vector<TParamItemPtr> loaded;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t code = ReadByte(s);
        auto item = std::make_shared<TParamCollectionItem>(CreateForLoad(code));
        item->LoadItem(s);
        // Unnamed records are consumed but not kept.
        if (!item->Name().empty()) loaded.push_back(std::move(item));
    }
    return loaded;
}

void TParamCollection::Commit(std::vector<TParamItemPtr> loaded)
{
    // Every item is indexed before any reference is bound, so a reference can bind to a variable
    // that comes later in the same list.
    for (TParamItemPtr& item : loaded) {
        item->owner_ = this;
        IndexName(*item);
        items_.push_back(item);
    }
    BindLoaded(loaded);
}

void TParamCollection::BindLoaded(const std::vector<TParamItemPtr>& loaded)
{
    for (const TParamItemPtr& item : loaded) {
        if (auto* ref = dynamic_cast<TParamVar*>(item->Value.get())) {
            if (!ref->LoadedTargetName.empty())
                if (TParamCollectionItem* target = Find(ref->LoadedTargetName))
                    ref->Target = target->shared_from_this();
        }
    }
}

void TParamCollection::SaveVariables(TKwBigStream& s) const
{
    WriteItems(s, false);
    WriteInt(s, TextDelay);
    WriteStr(s, Cursor);
    WriteStr(s, SelStr);
    WriteInt(s, SelIndex);
    WriteStr(s, TempName);
    // Pushed sets are written as raw bytes with no length of their own; ReadPushedSet finds each
    // one's end by parsing its records.
    WriteInt(s, static_cast<int32_t>(PushedSets.size()));
    for (const std::vector<uint8_t>& set : PushedSets)
        WriteExact(s, set.data(), static_cast<int64_t>(set.size()));
}

namespace {

// Reads one pushed set in place (i32 count, then type code, name and value record each) and
// returns its bytes.
std::vector<uint8_t> ReadPushedSet(TKwBigStream& s)
{
    // Walks the records only to find where the set ends, then rewinds and copies the exact byte
    // range.
    int64_t start = s.GetPosition();
    int32_t count = ReadInt(s);
    // Each entry needs at least 4 + 4 + 8 bytes: the int code, the name length and the smallest
    // value record.
    CheckCount(s, count, 4 + 4 + 8);
    for (int32_t i = 0; i < count; ++i) {
        int32_t code = ReadInt(s);
        if (code < ptInt || code > ptStr) RaiseDamaged();
        ReadStr(s);
        CreateForLoad(static_cast<uint8_t>(code))->LoadFromStream(s);
    }
    int64_t end = s.GetPosition();
    std::vector<uint8_t> bytes(static_cast<size_t>(end - start));
    s.SetPosition(start);
    ReadExact(s, bytes.data(), end - start);
    return bytes;
}

} // namespace

void TParamCollection::LoadVariables(TKwBigStream& s, int32_t version)
{
    CommitVariables(ReadVariables(s, version));
}

TParamCollection::TVariablesLoad TParamCollection::ReadVariables(TKwBigStream& s, int32_t version) const
{
    TVariablesLoad load;
    load.Version = version;
    load.Items = ReadItems(s);
    load.TextDelay = ReadInt(s);
    load.Cursor = ReadStr(s);
    // Fields depend on the save version. Example: version 110 reads SelStr and SelIndex but no
    // history metrics, no TempName and no pushed sets.
    if (version > 102) {
        load.SelStr = ReadStr(s);
        load.SelIndex = ReadInt(s);
    }
    if (version > 112 && version < 135) {
        TLegacyHistoryMetrics m;
        m.FontHeight = ReadInt(s);
        m.FontBorder = ReadInt(s);
        m.FontShadow = ReadInt(s);
        m.Width = ReadInt(s);
        m.Height = ReadInt(s);
        m.LineSpace = ReadInt(s);
        load.Metrics = m;
    }
    if (version > 120) load.TempName = ReadStr(s);
    if (version >= 139) {
        int32_t count = ReadInt(s);
        CheckCount(s, count, 4);
        for (int32_t i = 0; i < count; ++i)
            load.Pushed.push_back(ReadPushedSet(s));
    }
    return load;
}

void TParamCollection::CommitVariables(TVariablesLoad load)
{
    // Persistent and system variables survive; everything else is replaced by the loaded items.
    RemoveWhere([](const TParamCollectionItem& item) { return !item.Persistent; });
    Commit(std::move(load.Items));
    TextDelay = load.TextDelay;
    Cursor = std::move(load.Cursor);
    // Older saves carry no selection, so the current SelStr and SelIndex are kept.
    if (load.Version > 102) {
        SelStr = std::move(load.SelStr);
        SelIndex = load.SelIndex;
    }
    LoadedHistoryMetrics = load.Metrics;
    if (load.Version > 120) TempName = std::move(load.TempName);
    // Replaced in every case, so loading a save from before version 139 empties the pushed stack.
    PushedSets = std::move(load.Pushed);
}

void TParamCollection::SavePersistent(TKwBigStream& s) const
{
    WriteItems(s, true);
}

void TParamCollection::LoadPersistent(TKwBigStream& s, int32_t version)
{
    CommitPersistent(ReadPersistent(s, version));
}

TParamCollection::TPersistentLoad TParamCollection::ReadPersistent(TKwBigStream& s, int32_t) const
{
    return TPersistentLoad{ReadItems(s)};
}

void TParamCollection::CommitPersistent(TPersistentLoad load)
{
    // Persistent variables declared by the project exist before their saved values are read; a
    // saved value fills the declared variable instead of hiding behind it as a second one.
    std::vector<TParamItemPtr> added, filled;
    // Only a global, persistent, non-system variable of that name is filled; its ScopeId and Local
    // stay as declared, and only the value and SpareFlag are taken from the save.
    for (TParamItemPtr& item : load.Items) {
        TParamCollectionItem* declared = FindDeclared(item->Name(), false);
        if (declared && declared->Persistent && !declared->IsSystem()) {
            declared->Value = std::move(item->Value);
            declared->SpareFlag = item->SpareFlag;
            filled.push_back(declared->shared_from_this());
        } else {
            added.push_back(std::move(item));
        }
    }
    // New items are committed first so a filled reference can bind to a variable added in this
    // same load.
    Commit(std::move(added));
    // A filled variable's new value can be a reference with a LoadedTargetName, so it needs
    // binding too.
    BindLoaded(filled);
}

void TParamCollection::ClearVariables()
{
    RemoveWhere([](const TParamCollectionItem& item) { return !item.Persistent; });
    // SelStr, TempName and the pushed sets are left as they are.
    TextDelay = 50;
    Cursor.clear();
}

void TParamCollection::PushVariables(const std::vector<std::string>& names)
{
    std::vector<TParamCollectionItem*> pushed;
    for (const std::string& name : names) {
        TParamCollectionItem* item = Find(name);
        // Names not found, system variables and references are skipped; a name given twice is
        // pushed twice.
        if (item && !item->IsSystem() && ClassCode(*item->Value) != ptVar) pushed.push_back(item);
    }
    TKwBigMemoryStream set;
    // Set layout, read back by PopVariables and ReadPushedSet: int count, then for each entry an
    // int type code, the name and the value record.
    WriteInt(set, static_cast<int32_t>(pushed.size()));
    for (TParamCollectionItem* item : pushed) {
        WriteInt(set, item->Value->GetVarType());
        WriteStr(set, item->Name());
        item->Value->SaveToStream(set);
    }
    PushedSets.push_back(set.TakeBytes());
}

bool TParamCollection::PopVariables()
{
    if (PushedSets.empty()) return false;
    struct TPopped
    {
        uint8_t code;
        std::string name;
        std::unique_ptr<TCustomParam> value;
    };
    std::vector<TPopped> popped;
    {
        // The set leaves the stack before it is decoded, and the whole set is decoded before any
        // variable is touched.
        TKwBigMemoryStream set(std::move(PushedSets.back()));
        PushedSets.pop_back();
        int32_t count = ReadInt(set);
        CheckCount(set, count, 4 + 4 + 8);
        for (int32_t i = 0; i < count; ++i) {
            int32_t code = ReadInt(set);
            if (code < ptInt || code > ptStr) RaiseDamaged();
            TPopped entry{static_cast<uint8_t>(code), ReadStr(set),
                          CreateForLoad(static_cast<uint8_t>(code))};
            entry.value->LoadFromStream(set);
            popped.push_back(std::move(entry));
        }
    }
    for (TPopped& entry : popped) {
        TParamCollectionItem* item = Find(entry.name);
        if (item && item->IsSystem()) continue;
        // A variable of another kind is removed and the name looked up again; a variable that then
        // shows through (say a global behind a removed local) is used only when its kind matches,
        // otherwise the entry is skipped.
        if (item && ClassCode(*item->Value) != entry.code) {
            Remove(*item);
            item = Find(entry.name);
            if (item && (item->IsSystem() || ClassCode(*item->Value) != entry.code)) continue;
        }
        // With nothing of that name visible, a new named variable of the saved kind is created.
        if (!item) item = &AddVariable(entry.code, entry.name);
        item->Value = std::move(entry.value);
    }
    return true;
}

void TParamCollection::LowerScopesAbove(int32_t depth)
{
    // Example: with depth 2, scopes 3 and 4 become 2 and 3; scopes at or below 2 are unchanged.
    for (TParamItemPtr& item : items_)
        if (!item->IsSystem() && item->ScopeId > depth) --item->ScopeId;
    // Visibility depends on ScopeId, so remembered lookups must be redone.
    ScopesChanged();
}

void TParamCollection::ScopesChanged()
{
    generation_ = NextGeneration();
}

// --- temporaries ---

TParamCollection::TTempFrame::TTempFrame(TParamCollection& store) : TTempFrame(store, own_) {}

TParamCollection::TTempFrame::TTempFrame(TParamCollection& store, std::vector<TParamCollectionItem*>& items)
    : store_(store), items_(items)
{
    items_.clear();
    // Frames form a stack through frames_: each must be destroyed before the frame created ahead
    // of it, as the scoped use in ExecutePlain does.
    store_.frames_.push_back(this);
}

TParamCollection::TTempFrame::~TTempFrame()
{
    store_.frames_.pop_back();
    // Clears only the pointer list; items kept alive by owned_ go when the frame does.
    items_.clear();
}

TParamCollectionItem& TParamCollection::AddTemporary(std::unique_ptr<TCustomParam> value,
                                                     const std::string& name)
{
    TParamItemPtr item = MakeTemporary(std::move(value), name);
    AddTemporary(*item);
    // owned_ keeps the item alive for the frame's lifetime, while items_ only points at it for
    // Find.
    frames_.back()->owned_.push_back(item);
    return *item;
}

TParamItemPtr TParamCollection::MakeTemporary(std::unique_ptr<TCustomParam> value,
                                              const std::string& name) const
{
    auto item = std::make_shared<TParamCollectionItem>(std::move(value));
    // The name is set directly, without SetName's checks and without an owner, so a temporary is
    // never indexed.
    item->name_ = name;
    return item;
}

void TParamCollection::AddTemporary(TParamCollectionItem& item)
{
    // A temporary needs an open frame; outside one this raises.
    if (frames_.empty()) RaiseError(Utf8ToCp932("内部エラー"));
    frames_.back()->items_.push_back(&item);
}

} // namespace ruko
