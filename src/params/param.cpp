/*
 * Implements typed script values: four element kinds held as vectors in TParamData, and TParamVar
 * references that forward each call to one element of another variable's value. The AsX overloads
 * read a stored element as a kind, and the FromX templates build an element from a kind. The
 * templated getters and setters pair them, so any kind can be read or written as any other.
 * SetDims and LoadDims check shapes against MaxParamElements, and element access goes through At,
 * which raises the index error. A stream holds the Dims block first, then the data of the class.
 */
#include "params/param.h"

#include "base/error.h"
#include "base/numtext.h"
#include "base/text.h"
#include "io/fields.h"
#include "params/paramcollection.h"

#include <algorithm>

namespace ruko {

void RaiseIndexError(int32_t index)
{
    // Formats the index into the message and raises, so this never returns. A negative index
    // reaches here unchanged from At or from a reference whose bound index was negative.
    RaiseError(FormatText(Utf8ToCp932("[%d]:配列の添字が不正です").c_str(), index));
}

namespace {

// Joins the extents with commas for the message, for example {3,0} gives "3,0", then raises.
[[noreturn]] void RaiseExtents(const std::vector<int64_t>& extents)
{
    std::string list;
    for (size_t i = 0; i < extents.size(); ++i)
        list += (i ? "," : "") + IntToStr(extents[i]);
    RaiseError(FormatText(Utf8ToCp932("配列の要素数[%s]が不正です").c_str(), list.c_str()));
}

void CheckElementCount(int64_t n)
{
    // Zero is accepted here, so an empty vector is a legal count. Negative counts and counts above
    // the cap raise with the single count shown as its own extent list.
    if (n < 0 || n > MaxParamElements) RaiseExtents({n});
}

// Conversions of one stored element to each kind.
int32_t AsInt(int32_t v)
{
    return v;
}
int32_t AsInt(Extended v)
{
    return TruncToInt32(v);
}
int32_t AsInt(uint8_t v)
{
    // A flag element is read as exactly 0 or 1, whatever byte is stored.
    return v ? 1 : 0;
}
int32_t AsInt(const std::string& v)
{
    // Text that does not parse as an integer reads as 0.
    return StrToIntDef(v, 0);
}

Extended AsFloat(int32_t v)
{
    return v;
}
Extended AsFloat(Extended v)
{
    return v;
}
Extended AsFloat(uint8_t v)
{
    return v ? 1 : 0;
}
Extended AsFloat(const std::string& v)
{
    return StrToFloatDef(v, 0);
}

// The element form of a flag read; a string is TRUE only when it says so.
bool AsFlag(int32_t v)
{
    return v != 0;
}
bool AsFlag(Extended v)
{
    return v != 0;
}
bool AsFlag(uint8_t v)
{
    return v != 0;
}
bool AsFlag(const std::string& v)
{
    // Only the exact text TRUE counts. "1" or "true" read as false here, unlike GetFlag on a
    // string value, which also accepts a nonzero number.
    return v == "TRUE";
}

std::string AsStr(int32_t v)
{
    return IntToStr(v);
}
std::string AsStr(Extended v)
{
    return FloatToStr(v);
}
std::string AsStr(uint8_t v)
{
    return v ? "TRUE" : "FALSE";
}
std::string AsStr(const std::string& v)
{
    return v;
}

// Conversions into the stored element kind T.
template <typename T> T FromInt(int32_t n);
template <> int32_t FromInt(int32_t n)
{
    return n;
}
template <> Extended FromInt(int32_t n)
{
    return n;
}
template <> uint8_t FromInt(int32_t n)
{
    // Any nonzero integer becomes the stored flag 1, so flag elements written through the setters
    // stay 0 or 1.
    return n != 0;
}
template <> std::string FromInt(int32_t n)
{
    return IntToStr(n);
}

template <typename T> T FromFloat(Extended x);
template <> int32_t FromFloat(Extended x)
{
    return TruncToInt32(x);
}
template <> Extended FromFloat(Extended x)
{
    return x;
}
template <> uint8_t FromFloat(Extended x)
{
    // Any nonzero real sets the flag, so 0.5 is stored as 1.
    return x != 0;
}
template <> std::string FromFloat(Extended x)
{
    return FloatToStr(x);
}

template <typename T> T FromFlag(bool b);
template <> int32_t FromFlag(bool b)
{
    return b;
}
template <> Extended FromFlag(bool b)
{
    return b ? 1 : 0;
}
template <> uint8_t FromFlag(bool b)
{
    return b;
}
template <> std::string FromFlag(bool b)
{
    return b ? "TRUE" : "FALSE";
}

template <typename T> T FromStr(const std::string& s);
template <> int32_t FromStr(const std::string& s)
{
    return StrToIntDef(s, 0);
}
template <> Extended FromStr(const std::string& s)
{
    return StrToFloatDef(s, 0);
}
template <> uint8_t FromStr(const std::string& s)
{
    // The string must be exactly TRUE, so "FALSE", "" and "1" all store 0.
    return s == "TRUE";
}
template <> std::string FromStr(const std::string& s)
{
    return s;
}

template <typename T> T ValueOf(const TCustomParam* v);
template <> int32_t ValueOf(const TCustomParam* v)
{
    // A missing value counts as the zero value of the kind, which RemoveValue relies on.
    return v ? v->GetInt() : 0;
}
template <> Extended ValueOf(const TCustomParam* v)
{
    return v ? v->GetFloat() : 0;
}
template <> uint8_t ValueOf(const TCustomParam* v)
{
    return v ? v->GetFlag() : 0;
}
template <> std::string ValueOf(const TCustomParam* v)
{
    return v ? v->GetStr() : std::string();
}

template <typename T> void WriteElement(TKwBigStream& s, const T& v);
template <> void WriteElement(TKwBigStream& s, const int32_t& v)
{
    WriteInt(s, v);
}
template <> void WriteElement(TKwBigStream& s, const Extended& v)
{
    WriteExtended(s, v);
}
template <> void WriteElement(TKwBigStream& s, const uint8_t& v)
{
    WriteByte(s, v ? 1 : 0);
}
template <> void WriteElement(TKwBigStream& s, const std::string& v)
{
    WriteStr(s, v);
}

template <typename T> T ReadElement(TKwBigStream& s);
template <> int32_t ReadElement(TKwBigStream& s)
{
    return ReadInt(s);
}
template <> Extended ReadElement(TKwBigStream& s)
{
    return ReadExtended(s);
}
template <> uint8_t ReadElement(TKwBigStream& s)
{
    // Any nonzero byte from the stream is stored as 1, keeping loaded flags in the same 0 or 1
    // range the setters produce.
    return ReadByte(s) != 0;
}
template <> std::string ReadElement(TKwBigStream& s)
{
    return ReadStr(s);
}

// Bytes per element handed to CheckCount with the element count: 4 for int and for string,
// ExtendedSize for real, 1 for flag.
template <typename T> constexpr int64_t ElementBytes = 4;
template <> constexpr int64_t ElementBytes<Extended> = ExtendedSize;
template <> constexpr int64_t ElementBytes<uint8_t> = 1;

} // namespace

// --- TCustomParam ---

int32_t TCustomParam::GetDimCount() const
{
    // An unshaped value still reports one dimension, so subscript checks expect exactly one
    // subscript for it.
    return Dims.empty() ? 1 : static_cast<int32_t>(Dims.size());
}

int32_t TCustomParam::GetDim(int32_t d) const
{
    // Any d outside Dims answers 1. With Dims {3,4}, GetDim(2) and GetDim(-1) both give 1.
    return d >= 0 && d < static_cast<int32_t>(Dims.size()) ? Dims[d] : 1;
}

void TCustomParam::SetDims(const std::vector<int32_t>& extents)
{
    // The product is checked after each multiplication, so it is at most the cap before the next
    // step. Times an int32 extent it stays far inside int64: {4096,4096} reaches exactly the cap
    // and passes, while {4096,4097} raises on the second extent.
    int64_t product = 1;
    for (int32_t extent : extents) {
        product *= extent;
        if (extent <= 0 || product > MaxParamElements)
            RaiseExtents(std::vector<int64_t>(extents.begin(), extents.end()));
    }
    // Dims is assigned only after every extent passed. Empty extents give product 1, so the value
    // becomes one unshaped element.
    Dims = extents;
    SetCount(product);
}

void TCustomParam::CopyMem(const TCustomParam& src)
{
    // Copies only the count and shape through the virtual getters. Element contents are copied by
    // the overrides.
    SetCount(src.GetCount());
    Dims.clear();
    for (int32_t d = 0; d < src.GetDimCount(); ++d)
        Dims.push_back(src.GetDim(d));
}

void TCustomParam::SaveToStream(TKwBigStream& s) const
{
    WriteU32(s, static_cast<uint32_t>(Dims.size()));
    for (int32_t extent : Dims)
        WriteInt(s, extent);
}

void TCustomParam::LoadDims(TKwBigStream& s, std::vector<int32_t>& dims) const
{
    uint32_t count = ReadU32(s);
    // The count is checked against the stream before resize, so a corrupt count cannot allocate a
    // huge vector.
    CheckCount(s, count, 4);
    dims.resize(count);
    for (int32_t& extent : dims)
        extent = ReadInt(s);
    // Save data is untrusted: the same extents SetDims would refuse are refused here.
    int64_t product = 1;
    for (int32_t extent : dims) {
        // A zero or negative extent forces the product to 0, which the next line refuses. The
        // shape {2,0} therefore raises, just as SetDims would.
        product = extent > 0 ? product * extent : 0;
        if (product <= 0 || product > MaxParamElements)
            RaiseExtents(std::vector<int64_t>(dims.begin(), dims.end()));
    }
}

void TCustomParam::LoadFromStream(TKwBigStream& s)
{
    // Reads into a local so a failed read leaves Dims untouched.
    std::vector<int32_t> dims;
    LoadDims(s, dims);
    Dims = std::move(dims);
}

int32_t TCustomParam::IndexOfStr(const std::string& s, bool caseSensitive, bool partial) const
{
    // Lowercases the search text once, not per element, and only for a partial case-insensitive
    // search. An exact case-insensitive match uses SameText on the original text.
    std::string wanted = partial && !caseSensitive ? LowerCaseText(s) : s;
    for (int32_t i = 0, n = GetCount(); i < n; ++i) {
        std::string element = GetStrAt(i);
        bool match;
        if (partial)
            match = (caseSensitive ? element : LowerCaseText(element)).find(wanted) != std::string::npos;
        else
            match = caseSensitive ? element == s : SameText(element, s);
        if (match) return i;
    }
    // The first matching element wins. Elements "Apple" and "pineapple" with s "APP", partial and
    // case-insensitive, give 0.
    return -1;
}

std::unique_ptr<TCustomParam> CreateParamByType(uint8_t code)
{
    // The high bit is masked off, so 0x81 creates a TParamInt.
    switch (code & 0x7F) {
    case ptVar:
        return std::make_unique<TParamVar>();
    case ptInt:
        return std::make_unique<TParamInt>();
    case ptFloat:
        return std::make_unique<TParamFloat>();
    case ptFlag:
        return std::make_unique<TParamFlag>();
    case ptStr:
        return std::make_unique<TParamStr>();
    default:
        return nullptr;
    }
}

std::unique_ptr<TCustomParam> CopyAsKind(const TCustomParam& src, uint8_t code)
{
    std::unique_ptr<TCustomParam> copy = CreateParamByType(code);
    // A reference kind, or a code with no class, gives null. Kinds are compared on the whole code
    // below, so a flagged code such as 0x81 falls to the string branch.
    if (!copy || code == ptVar) return nullptr;
    int32_t count = src.GetCount();
    // The count is set before the element loop because the setters go through At, which raises
    // outside the current count.
    copy->SetCount(count);
    // A reference keeps its own Dims empty while GetDimCount forwards to its target. The second
    // test copies a shaped target's shape, and an unshaped source leaves the copy unshaped.
    if (!src.Dims.empty() || src.GetDimCount() > 1) {
        copy->Dims.clear();
        for (int32_t d = 0; d < src.GetDimCount(); ++d)
            copy->Dims.push_back(src.GetDim(d));
    }
    for (int32_t i = 0; i < count; ++i) {
        switch (code) {
        case ptInt:
            copy->SetIntAt(i, src.GetIntAt(i));
            break;
        case ptFloat:
            copy->SetFloatAt(i, src.GetFloatAt(i));
            break;
        case ptFlag:
            copy->SetFlagAt(i, src.GetFlagAt(i));
            break;
        default:
            // The default branch covers ptStr, the only code left after the earlier checks.
            copy->SetStrAt(i, src.GetStrAt(i));
            break;
        }
    }
    return copy;
}

// --- TParamData ---

template <typename T, uint8_t Code> const T& TParamData<T, Code>::At(int32_t i) const
{
    // The bounds check covers negative indexes too, which arrive from references bound with a
    // negative index.
    if (i < 0 || static_cast<size_t>(i) >= Data.size()) RaiseIndexError(i);
    return Data[static_cast<size_t>(i)];
}

template <typename T, uint8_t Code> T& TParamData<T, Code>::At(int32_t i)
{
    if (i < 0 || static_cast<size_t>(i) >= Data.size()) RaiseIndexError(i);
    return Data[static_cast<size_t>(i)];
}

template <typename T, uint8_t Code> void TParamData<T, Code>::SetCount(int64_t n)
{
    CheckElementCount(n);
    // Existing elements are kept. Growth appends T(), which is 0, 0.0, flag 0 or an empty string.
    // Dims is not adjusted.
    Data.resize(static_cast<size_t>(n));
}

template <typename T, uint8_t Code> bool TParamData<T, Code>::GetFlag() const
{
    if (Data.empty()) return false;
    if constexpr (std::is_same_v<T, std::string>) {
        // A string value tried as a flag accepts TRUE and FALSE, then any text parsing to a
        // nonzero integer, so "5" reads true and "abc" false.
        if (Data[0] == "TRUE") return true;
        if (Data[0] == "FALSE") return false;
        return StrToIntDef(Data[0], 0) != 0;
    } else {
        return AsFlag(Data[0]);
    }
}

template <typename T, uint8_t Code> Extended TParamData<T, Code>::GetFloat() const
{
    return Data.empty() ? 0 : AsFloat(Data[0]);
}
template <typename T, uint8_t Code> int32_t TParamData<T, Code>::GetInt() const
{
    return Data.empty() ? 0 : AsInt(Data[0]);
}
template <typename T, uint8_t Code> std::string TParamData<T, Code>::GetStr() const
{
    // An empty value reads as the text of the zero element: "0" for int, "FALSE" for flag, "" for
    // string.
    return Data.empty() ? AsStr(T()) : AsStr(Data[0]);
}
template <typename T, uint8_t Code> void TParamData<T, Code>::SetFlag(bool b)
{
    // Scalar drops any shape and guarantees element 0 exists before the store.
    Scalar() = FromFlag<T>(b);
}
template <typename T, uint8_t Code> void TParamData<T, Code>::SetFloat(Extended x)
{
    Scalar() = FromFloat<T>(x);
}
template <typename T, uint8_t Code> void TParamData<T, Code>::SetInt(int32_t n)
{
    Scalar() = FromInt<T>(n);
}
template <typename T, uint8_t Code> void TParamData<T, Code>::SetStr(const std::string& s)
{
    Scalar() = FromStr<T>(s);
}

template <typename T, uint8_t Code> int32_t TParamData<T, Code>::GetIntAt(int32_t i) const
{
    return AsInt(At(i));
}
template <typename T, uint8_t Code> void TParamData<T, Code>::SetIntAt(int32_t i, int32_t n)
{
    At(i) = FromInt<T>(n);
}
template <typename T, uint8_t Code> Extended TParamData<T, Code>::GetFloatAt(int32_t i) const
{
    return AsFloat(At(i));
}
template <typename T, uint8_t Code> void TParamData<T, Code>::SetFloatAt(int32_t i, Extended x)
{
    At(i) = FromFloat<T>(x);
}
template <typename T, uint8_t Code> bool TParamData<T, Code>::GetFlagAt(int32_t i) const
{
    return AsFlag(At(i));
}
template <typename T, uint8_t Code> void TParamData<T, Code>::SetFlagAt(int32_t i, bool b)
{
    At(i) = FromFlag<T>(b);
}
template <typename T, uint8_t Code> std::string TParamData<T, Code>::GetStrAt(int32_t i) const
{
    return AsStr(At(i));
}
template <typename T, uint8_t Code> void TParamData<T, Code>::SetStrAt(int32_t i, const std::string& s)
{
    At(i) = FromStr<T>(s);
}

template <typename T, uint8_t Code> void TParamData<T, Code>::AssignData(const TCustomParam& src)
{
    // The storage kind names the class exactly (one final class per kind), without the type search.
    if (src.StorageKind() == Code) {
        // The check above makes this downcast valid: each code has one final class deriving from
        // this template. When the kinds differ nothing is copied and no error is raised.
        const auto& same = static_cast<const TParamData&>(src);
        Dims = same.Dims;
        Data = same.Data;
    }
}

template <typename T, uint8_t Code> void TParamData<T, Code>::FillInt(int32_t n)
{
    // The fills act only when the value's kind matches: FillInt on a real value leaves it
    // unchanged.
    if constexpr (std::is_same_v<T, int32_t>) std::fill(Data.begin(), Data.end(), n);
}
template <typename T, uint8_t Code> void TParamData<T, Code>::FillFloat(Extended x)
{
    if constexpr (std::is_same_v<T, Extended>) std::fill(Data.begin(), Data.end(), x);
}
template <typename T, uint8_t Code> void TParamData<T, Code>::FillFlag(bool b)
{
    if constexpr (std::is_same_v<T, uint8_t>) std::fill(Data.begin(), Data.end(), static_cast<uint8_t>(b));
}
template <typename T, uint8_t Code> void TParamData<T, Code>::FillStr(const std::string& s)
{
    if constexpr (std::is_same_v<T, std::string>) std::fill(Data.begin(), Data.end(), s);
}

template <typename T, uint8_t Code> void TParamData<T, Code>::CopyMem(const TCustomParam& src)
{
    if (src.StorageKind() != Code) RaiseError(Utf8ToCp932("CopyMem:変数の型があいません"));
    const auto* same = static_cast<const TParamData*>(&src);
    std::vector<int32_t> dims;
    for (int32_t d = 0; d < src.GetDimCount(); ++d)
        dims.push_back(src.GetDim(d));
    // Elements are copied before Dims is replaced. Dims is rebuilt through GetDim, so it always
    // has at least one extent.
    Data = same->Data;
    Dims = std::move(dims);
}

template <typename T, uint8_t Code> void TParamData<T, Code>::SaveToStream(TKwBigStream& s) const
{
    // The base writes the Dims block, and the element count follows it. LoadFromStream reads in
    // the same order.
    TCustomParam::SaveToStream(s);
    WriteU32(s, static_cast<uint32_t>(Data.size()));
    for (const T& element : Data)
        WriteElement(s, element);
}

template <typename T, uint8_t Code> void TParamData<T, Code>::LoadFromStream(TKwBigStream& s)
{
    std::vector<int32_t> dims;
    LoadDims(s, dims);
    uint32_t count = ReadU32(s);
    // CheckCount runs before the cap check and before allocation, so a count bigger than the
    // remaining bytes can allow is refused without allocating.
    CheckCount(s, count, ElementBytes<T>);
    CheckElementCount(count);
    std::vector<T> data(count);
    for (T& element : data)
        element = ReadElement<T>(s);
    // Both members are assigned only after every element read succeeded, so a failed load leaves
    // the value as it was.
    Dims = std::move(dims);
    Data = std::move(data);
}

template <typename T, uint8_t Code> void TParamData<T, Code>::ResetScalar()
{
    // Only a shaped value is cut to one element. An unshaped vector of five keeps all five, unlike
    // Scalar, which also grows an empty value.
    if (!Dims.empty()) {
        Dims.clear();
        Data.resize(1);
    }
}

template <typename T, uint8_t Code> void TParamData<T, Code>::Unique()
{
    std::vector<T> kept;
    for (const T& element : Data) {
        // Keeps the first occurrence of each element in original order. The search is linear per
        // element, so a vector of n distinct elements costs about n squared over two comparisons.
        if (std::find(kept.begin(), kept.end(), element) == kept.end()) kept.push_back(element);
        if constexpr (std::is_same_v<T, uint8_t>)
            if (kept.size() == 2) break;
    }
    Data = std::move(kept);
}

template <typename T, uint8_t Code> void TParamData<T, Code>::RemoveValue(const TCustomParam* v)
{
    T unwanted = ValueOf<T>(v);
    if constexpr (std::is_same_v<T, uint8_t>) unwanted = unwanted != 0;
    // Removes every equal element and keeps the order of the rest. A string value compares
    // exactly, case included.
    std::erase(Data, unwanted);
}

template <typename T, uint8_t Code> std::unique_ptr<TCustomParam> TParamData<T, Code>::Clone() const
{
    std::unique_ptr<TCustomParam> copy = CreateParamByType(Code);
    // CreateParamByType(Code) builds the final class for this kind, so the cast to the base
    // template is valid.
    static_cast<TParamData&>(*copy).Dims = Dims;
    static_cast<TParamData&>(*copy).Data = Data;
    return copy;
}

// The header declares these instantiations extern, so they must be instantiated here, where the
// member definitions are visible.
template class TParamData<int32_t, ptInt>;
template class TParamData<Extended, ptFloat>;
template class TParamData<uint8_t, ptFlag>;
template class TParamData<std::string, ptStr>;

// --- TParamVar ---

TCustomParam* TParamVar::TargetValue() const
{
    // Locking the weak pointer answers null once the target item is freed. Every forwarded call
    // then takes its fallback.
    std::shared_ptr<TParamCollectionItem> item = Target.lock();
    return item ? item->Value.get() : nullptr;
}

void TParamVar::BindElement(TParamCollection& store, const std::string& arrayName,
                            const std::vector<int32_t>& subscripts)
{
    TParamCollectionItem* item = store.Find(arrayName);
    // The error names the missing variable; nothing is bound.
    if (!item) RaiseError(FormatText(Utf8ToCp932("\"%s\" 変数がありません").c_str(), arrayName.c_str()));
    BindElement(*item, arrayName, subscripts);
}

void TParamVar::BindElement(TParamCollectionItem& item, const std::string& arrayName,
                            const std::vector<int32_t>& subscripts)
{
    // The item must already be owned by a shared_ptr for shared_from_this to work. The target is
    // stored before the index is checked, so a failed index check leaves the new target bound.
    Target = item.shared_from_this();
    BindIndex(item, arrayName, subscripts);
}

void TParamVar::BindIndex(const TParamCollectionItem& item, const std::string& arrayName,
                          const std::vector<int32_t>& subscripts)
{
    const TCustomParam& array = *item.Value;
    // The message prefix is made only for an error: binding runs for every element an
    // expression touches.
    auto raise = [&](const char* what) {
        std::string prefix = arrayName + "[";
        for (size_t i = 0; i < subscripts.size(); ++i)
            prefix += (i ? "," : "") + IntToStr(subscripts[i]);
        RaiseError(prefix + "]\r\n" + Utf8ToCp932(what));
    };
    if (static_cast<int32_t>(subscripts.size()) != array.GetDimCount()) raise("添え字が不正です");
    // Folds the subscripts in row-major order, from the last one back. With Dims {3,4} and
    // subscripts [1,2], index is 2 with weight 4, then 2+1×4 = 6 with weight 12.
    int64_t index = 0, weight = 1;
    for (size_t k = subscripts.size(); k-- > 0;) {
        index += int64_t{subscripts[k]} * weight;
        weight *= array.GetDim(static_cast<int32_t>(k));
        // Weights stay within the element cap for any shape the store accepts; guard anyway.
        if (weight > MaxParamElements * 2 || index > MaxParamElements * 4 || index < -MaxParamElements * 4)
            break;
    }
    // Only the upper bound raises here.
    if (index >= array.GetCount()) raise("要素数を超えています");
    // A negative index is kept; the next element access raises the index error.
    Index = index < INT32_MIN ? INT32_MIN : static_cast<int32_t>(index);
}

// The depth is per thread, so forwarding chains evaluated on different threads do not share one
// limit.
thread_local int TForwardGuard::depth_ = 0;

// The guard is built before the target lookup, so each nested reference adds one to the depth.
// Past MaxForwardDepth, or with no target, the fallback is returned. For void calls the fallback
// void() makes that a plain return.
#define RUKO_FORWARD(expr, fallback)                                                                         \
    TForwardGuard guard;                                                                                     \
    if (TCustomParam* target = guard.TooDeep() ? nullptr : TargetValue()) return target->expr;               \
    return fallback;

int32_t TParamVar::GetCount() const
{
    RUKO_FORWARD(GetCount(), 0)
}
void TParamVar::SetCount(int64_t n){RUKO_FORWARD(SetCount(n), void())} uint8_t TParamVar::GetVarType() const
{
    RUKO_FORWARD(GetVarType(), ptVar)
}
// A reference read as a scalar reads the target's element at Index, converted, not the target's
// element 0.
bool TParamVar::GetFlag() const {RUKO_FORWARD(GetFlagAt(Index), false)} Extended TParamVar::GetFloat() const {
    RUKO_FORWARD(GetFloatAt(Index), 0)} int32_t TParamVar::GetInt() const {
    RUKO_FORWARD(GetIntAt(Index), 0)} std::string TParamVar::GetStr() const
{
    RUKO_FORWARD(GetStrAt(Index), std::string())
}
void TParamVar::SetFlag(bool b)
{
    RUKO_FORWARD(SetFlagAt(Index, b), void())
}
void TParamVar::SetFloat(Extended x)
{
    RUKO_FORWARD(SetFloatAt(Index, x), void())
}
void TParamVar::SetInt(int32_t n)
{
    RUKO_FORWARD(SetIntAt(Index, n), void())
}
void TParamVar::SetStr(const std::string& s){
    RUKO_FORWARD(SetStrAt(Index, s), void())} int32_t TParamVar::GetIntAt(int32_t i) const
{
    RUKO_FORWARD(GetIntAt(i), 0)
}
void TParamVar::SetIntAt(int32_t i, int32_t n){
    RUKO_FORWARD(SetIntAt(i, n), void())} Extended TParamVar::GetFloatAt(int32_t i) const
{
    RUKO_FORWARD(GetFloatAt(i), 0)
}
void TParamVar::SetFloatAt(int32_t i, Extended x)
{
    RUKO_FORWARD(SetFloatAt(i, x), void())
}
bool TParamVar::GetFlagAt(int32_t i) const
{
    RUKO_FORWARD(GetFlagAt(i), false)
}
void TParamVar::SetFlagAt(int32_t i, bool b){
    RUKO_FORWARD(SetFlagAt(i, b), void())} std::string TParamVar::GetStrAt(int32_t i) const
{
    RUKO_FORWARD(GetStrAt(i), std::string())
}
void TParamVar::SetStrAt(int32_t i, const std::string& s){
    // A reference reports its target's shape. An empty reference reports one dimension of extent
    // 1, like an unshaped value.
    RUKO_FORWARD(SetStrAt(i, s), void())} int32_t TParamVar::GetDimCount() const {
    RUKO_FORWARD(GetDimCount(), 1)} int32_t TParamVar::GetDim(int32_t d) const
{
    RUKO_FORWARD(GetDim(d), 1)
}
void TParamVar::AssignData(const TCustomParam& src)
{
    RUKO_FORWARD(AssignData(src), void())
}
void TParamVar::SetDims(const std::vector<int32_t>& extents)
{
    RUKO_FORWARD(SetDims(extents), void())
}
void TParamVar::FillInt(int32_t n)
{
    RUKO_FORWARD(FillInt(n), void())
}
void TParamVar::FillFloat(Extended x)
{
    RUKO_FORWARD(FillFloat(x), void())
}
void TParamVar::FillFlag(bool b)
{
    RUKO_FORWARD(FillFlag(b), void())
}
void TParamVar::FillStr(const std::string& s)
{
    RUKO_FORWARD(FillStr(s), void())
}
void TParamVar::CopyMem(const TCustomParam& src)
{
    RUKO_FORWARD(CopyMem(src), void())
}
void TParamVar::ResetScalar()
{
    RUKO_FORWARD(ResetScalar(), void())
}
void TParamVar::Unique()
{
    RUKO_FORWARD(Unique(), void())
}
void TParamVar::RemoveValue(const TCustomParam* v){
    RUKO_FORWARD(RemoveValue(v), void())} int32_t TParamVar::IndexOfStr(const std::string& s,
                                                                        bool caseSensitive,
                                                                        bool partial) const
{
    RUKO_FORWARD(IndexOfStr(s, caseSensitive, partial), -1)
}

#undef RUKO_FORWARD

void TParamVar::SaveToStream(TKwBigStream& s) const
{
    // The reference's own Dims block comes first, matching the load below.
    TCustomParam::SaveToStream(s);
    WriteStr(s, Name);
    std::shared_ptr<TParamCollectionItem> item = Target.lock();
    // A reference loaded but not yet resolved still saves the target name it was loaded with, so
    // saving it again loses no binding.
    WriteStr(s, item ? item->Name() : LoadedTargetName);
    WriteByte(s, Reserved);
    WriteInt(s, Index);
}

void TParamVar::LoadFromStream(TKwBigStream& s)
{
    // Everything is read into locals before any member changes, so a failed read leaves the
    // reference untouched.
    std::vector<int32_t> dims;
    LoadDims(s, dims);
    std::string name = ReadStr(s);
    std::string targetName = ReadStr(s);
    uint8_t reserved = ReadByte(s);
    int32_t index = ReadInt(s);
    Dims = std::move(dims);
    Name = std::move(name);
    LoadedTargetName = std::move(targetName);
    // Any earlier binding is dropped. Until the name in LoadedTargetName is resolved, the
    // reference acts as empty.
    Target.reset();
    Reserved = reserved;
    Index = index;
}

std::unique_ptr<TCustomParam> TParamVar::Clone() const
{
    auto copy = std::make_unique<TParamVar>();
    copy->Dims = Dims;
    copy->Name = Name;
    // The copy shares the same weak target, so both references follow the same item and both go
    // empty when it is freed.
    copy->Target = Target;
    copy->Reserved = Reserved;
    copy->Index = Index;
    copy->LoadedTargetName = LoadedTargetName;
    return copy;
}

std::string DescribeValue(const TCustomParam* value)
{
    if (!value) return "none";
    // A reference answers its target's kind. An unbound reference answers ptVar and prints "none".
    switch (value->GetVarType()) {
    case ptInt:
        return "int " + IntToStr(value->GetInt());
    case ptFloat:
        return "real " + FloatToStr(value->GetFloat());
    case ptFlag:
        return std::string("flag ") + (value->GetFlag() ? "TRUE" : "FALSE");
    case ptStr:
        // Values are held in CP932 and converted here, so the line is UTF-8.
        return "string " + Cp932ToUtf8(value->GetStr());
    default:
        return "none";
    }
}

} // namespace ruko
