// The history commands (clearing every history, showing one in a message window, setting up a
// format) and the histories as the built-in functions and system variables see them.
#include "engine/historycommands.h"
#include "components/baselist.h"
#include "components/message.h"
#include "engine/builtins.h"
#include "engine/comfactory.h"
#include "engine/commands.h"
#include "params/param.h"
#include "params/proptable.h"
#include "records/history.h"

#include <algorithm>

namespace ruko {

namespace {

// Clears the history of every format in one execution; without TextHistoryFormats it only moves
// on.
class TComClrHist final : public TCommand
{
  public:
    using TCommand::TCommand;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        ++at.Index;
        if (TextHistoryFormats) TextHistoryFormats->ClearAll();
    }
};

// Shows part of a history in the message window that the command names; on any missing piece it
// only moves on.
class TComCallHist final : public TCommand
{
  public:
    using TCommand::TCommand;
    using F = TComFields<ccCallHist>;

    void Execute(TCallMan&, TRunPoint& at) override
    {
        ++at.Index;
        const std::string name = ExprAt(F::Target).Str().value_or(std::string());
        auto* message =
            Bases && !name.empty() ? dynamic_cast<TRukoMes*>(Bases->FindContainer(name)) : nullptr;
        // The index was already advanced, so each early return simply ends the command.
        if (!message || !TextHistoryFormats) return;
        const std::optional<int32_t> start = ExprAt(F::Start).Int();
        if (!start) return;
        // Without a count, a single line or entry is shown.
        const int64_t count = ExprAt(F::Count).Int().value_or(1);
        const std::string format =
            Has(F::Format) ? ExprAt(F::Format).Str().value_or(std::string()) : std::string();
        const TRukoHistoryFormat* found = TextHistoryFormats->Find(format);
        if (!found) return;
        const bool view = ExprAt(F::Flag).Flag().value_or(false);
        // Laid-out histories count lines, the others entries; in 64 bits, so no sum wraps.
        const int64_t first = std::max<int64_t>(*start, 0);
        const int64_t shown = std::min(count, found->History->LineTotal() - first);
        if (shown > 0) message->ShowHistory(*found->History, first, shown, view);
    }
};

// Sets up a history format from a component's font and size, and creates the format when it does
// not exist yet.
class TComEntryHist final : public TCommand
{
  public:
    using TCommand::TCommand;
    using F = TComFields<ccEntryHist>;

    void Execute(TCallMan&, TRunPoint& at) override
    {
        ++at.Index;
        if (!TextHistoryFormats) return;
        const std::string sourceName = ExprAt(F::Source).Str().value_or(std::string());
        TRukoObject* source = Bases && !sourceName.empty() ? Bases->FindComponent(sourceName) : nullptr;
        const std::string name =
            Has(F::Format) ? ExprAt(F::Format).Str().value_or(std::string()) : std::string();
        TRukoHistoryFormat& format = *TextHistoryFormats->FindOrCreate(name);
        // The metrics are reset before the source is looked up, so an unknown or empty source name
        // leaves the format with default metrics.
        format.Metrics = THistoryMetrics{};
        if (!source) return;
        auto value = CreateParamByType(ptInt);
        // Each read starts from 0, so a property the component does not fill comes back as 0.
        auto take = [&](int id, int32_t& into) {
            value->SetInt(0);
            source->GetProperty(id, *value);
            into = value->GetInt();
        };
        take(PR_FONTHEIGHT, format.Metrics.FontHeight);
        take(PR_FONTBORDER, format.Metrics.FontBorder);
        take(PR_FONTSHADOW, format.Metrics.FontShadow);
        take(PR_WIDTH, format.Metrics.Width);
        take(PR_HEIGHT, format.Metrics.Height);
        take(PR_LINESPACE, format.Metrics.LineSpace);
    }
};

// Gives the built-in functions and system variables access to histories by format name; an unknown
// name, or no TextHistoryFormats, gives no value, or false when setting.
class THistoryLink final : public TBuiltinHistory
{
  public:
    std::optional<int32_t> Count(const std::string& name) override
    {
        const TRukoHistoryFormat* f = Find(name);
        if (!f) return std::nullopt;
        // The 64-bit total is capped to fit the result; for example, 3,000,000,000 lines report as
        // 2147483647.
        return int32_t(std::min<int64_t>(f->History->LineTotal(), INT32_MAX));
    }
    std::optional<int32_t> MaxCount(const std::string& name) override
    {
        const TRukoHistoryFormat* f = Find(name);
        if (!f) return std::nullopt;
        return f->History->MaxEntries;
    }
    bool SetMaxCount(const std::string& name, int32_t count) override
    {
        TRukoHistoryFormat* f = Find(name);
        if (!f) return false;
        f->History->MaxEntries = count;
        return true;
    }

  private:
    static TRukoHistoryFormat* Find(const std::string& name)
    {
        return TextHistoryFormats ? TextHistoryFormats->Find(name) : nullptr;
    }
};

} // namespace

TBuiltinHistory& HistoryLink()
{
    // Because the link is never destroyed, the reference stays valid even during static
    // destruction.
    static TBuiltinHistory& link = *new THistoryLink; // never destroyed
    return link;
}

// Binds each history command class to its command code.
void RegisterHistoryCommands()
{
    RegisterCommand<TComClrHist>(ccClrHist);
    RegisterCommand<TComCallHist>(ccCallHist);
    RegisterCommand<TComEntryHist>(ccEntryHist);
}

} // namespace ruko
