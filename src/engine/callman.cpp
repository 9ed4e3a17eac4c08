/*
 * Runs script pages one command at a time. Pages are loaded through the host and cached most
 * recent first; Point holds the page, command index, sender and state of the running flow, and
 * Stack holds the frames to return to. Step runs commands within a budget and a deadline, moving
 * between the main, handler and waiting states. CheckEvent pushes a frame for a queued event and
 * enters its page, and ExecOne, when a page ends, pops a frame, stores its result and resumes the
 * caller. Loading reads into TLoadedState, checking saved command states, before CommitState
 * replaces the live state.
 */
#include "engine/callman.h"

#include "archive/vrfiles.h"
#include "base/debugreport.h"
#include "base/error.h"
#include "base/globals.h"
#include "base/text.h"
#include "base/tryreading.h"
#include "engine/commands.h"
#include "engine/scenario.h"
#include "io/fields.h"
#include "params/paramcollection.h"
#include "params/rukoparser.h"
#include "params/steprules.h"

#include <algorithm>

namespace ruko {

TCallFrame::TCallFrame() = default;
TCallFrame::~TCallFrame() = default;
TCallFrame::TCallFrame(TCallFrame&&) noexcept = default;
TCallFrame& TCallFrame::operator=(TCallFrame&&) noexcept = default;

namespace {

// "file:label": a ':' found scanning from the end before any '.' or '\\' separates the label.
void SplitEventCommand(const std::string& command, std::string& file, std::string& label)
{
    // Only single-byte characters are tested, so a ':' byte inside a multi-byte character is no
    // separator. "ev.rsb:start" gives file "ev.rsb" and label "start", while "a:b.rsb" meets '.'
    // first and stays whole as the file.
    file = command;
    label.clear();
    std::vector<size_t> starts = CharStarts(command);
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
        if (CharLength(command, *it) != 1) continue;
        char c = command[*it];
        if (c == '.' || c == '\\') return;
        if (c == ':') {
            file = command.substr(0, *it);
            label = command.substr(*it + 1);
            return;
        }
    }
}

// Assigns a call's result to an element reference such as "a[i, 2]" without compiling the
// value: only the subscripts, which are the author's code, are evaluated.
void AssignToElement(const std::string& target, const TCustomParam& result)
{
    // The name is the text before '[' with trailing spaces cut. The text inside the brackets is
    // split at commas outside nested [] and (), and each piece is compiled and run on its own:
    // "a[i, f(1,2)]" gives the pieces "i" and " f(1,2)". A piece with no result raises the
    // subscript error.
    size_t open = FindChar(target, '[');
    if (open == std::string::npos || target.empty() || target.back() != ']') return;
    std::string name(target.substr(0, open));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    std::string inside = target.substr(open + 1, target.size() - open - 2);
    std::vector<int32_t> subscripts;
    int depth = 0;
    size_t from = 0;
    std::vector<size_t> starts = CharStarts(inside);
    auto evalPiece = [&](size_t a, size_t b) {
        TRukoParser program;
        CompileText(inside.substr(a, b - a), program);
        program.Execute(*ParamMan);
        if (!program.Result) RaiseError(Utf8ToCp932("添え字が不正です"));
        subscripts.push_back(program.Result->GetInt());
    };
    for (size_t pos : starts) {
        if (CharLength(inside, pos) != 1) continue;
        char c = inside[pos];
        if (c == '[' || c == '(')
            ++depth;
        else if (c == ']' || c == ')')
            --depth;
        else if (c == ',' && depth == 0) {
            evalPiece(from, pos);
            from = pos + 1;
        }
    }
    evalPiece(from, inside.size());
    TParamVar element;
    element.BindElement(*ParamMan, name, subscripts);
    // The result is stored through its string form, whatever its type.
    element.SetStr(result.GetStr());
}

} // namespace

TCallMan::TCallMan(TCallManHost host, TTimerList& events) : host_(std::move(host)), events_(&events)
{
    ProgramTextHook = &ProgramText; // --debug reports show failed expressions as source text
}

TCallMan::~TCallMan() = default;

void TCallMan::SyncScope()
{
    // The variable manager's current scope equals the stack depth; every push, pop and clear calls
    // this to keep the two equal.
    if (ParamMan) ParamMan->CurrentScope = StackCount();
}

void TCallMan::PushFrame(TCallFrame frame)
{
    PushFrame() = std::move(frame);
}

TCallFrame& TCallMan::PushFrame()
{
    // The stack error is raised at MaxStackDepth frames, before the stack grows; the new frame
    // starts default-built.
    if (StackCount() >= MaxStackDepth) RaiseError(Utf8ToCp932("スタックエラー"));
    Stack.emplace_back();
    SyncScope();
    return Stack.back();
}

void TCallMan::ClearStack()
{
    Stack.clear();
    SyncScope();
}

namespace {

template <typename P> bool ResetForReuse(TCustomParam& value)
{
    // A value whose storage holds at most 16 elements is reset to a single default element with no
    // dims and kept; a capacity of 20 is let go.
    auto& data = static_cast<P&>(value).Data;
    if (data.capacity() > 16) return false; // a large result is let go
    value.Dims.clear();
    data.assign(1, {});
    return true;
}

} // namespace

std::unique_ptr<TCustomParam> TCallMan::TakeResultValue(uint8_t kind)
{
    // Keeps one spare per simple kind, int through str, each already reset by GiveBack; other
    // kinds are always made fresh.
    if (kind >= ptInt && kind <= ptStr && spareResults_[kind]) return std::move(spareResults_[kind]);
    return CreateParamByType(kind);
}

std::vector<std::string> TCallMan::TakeArgList()
{
    // Reuses the spare vector's capacity, emptied.
    std::vector<std::string> args = std::move(spareArgs_);
    args.clear();
    return args;
}

void TCallMan::GiveBack(std::unique_ptr<TCustomParam> result, std::vector<std::string> args)
{
    // The argument vector is always kept. A result is kept only when it is of a simple kind and
    // small, and it replaces any earlier spare of that kind.
    spareArgs_ = std::move(args);
    if (!result) return;
    const uint8_t kind = result->StorageKind();
    bool reusable = false;
    switch (kind) {
    case ptInt:
        reusable = ResetForReuse<TParamInt>(*result);
        break;
    case ptFloat:
        reusable = ResetForReuse<TParamFloat>(*result);
        break;
    case ptFlag:
        reusable = ResetForReuse<TParamFlag>(*result);
        break;
    case ptStr:
        reusable = ResetForReuse<TParamStr>(*result);
        break;
    default:
        break;
    }
    if (reusable) spareResults_[kind] = std::move(result);
}

void TCallMan::DeleteScope(int depth)
{
    if (ParamMan) ParamMan->DeleteScope(depth);
}

TPage* TCallMan::Start(const std::string& pageName)
{
    // Enters the page at its first command in the main state, with an empty stack and no sender;
    // events queued at depths 1 through the old Depth are removed, and Depth restarts at 2.
    Point.Page = GetPage(pageName, true);
    Point.Index = 0;
    Point.Entered = false;
    Point.Args.clear();
    Point.State = TCallState::Main;
    ClearStack();
    Point.Sender = 0;
    for (int d = 1; d <= Point.Depth; ++d)
        events_->RemoveDepth(d);
    Point.Depth = 2;
    return Point.Page;
}

TPage* TCallMan::GetPage(const std::string& name, bool toFront)
{
    // With toFront, Point.Index is reset, so callers set the index after this call. A hit is
    // rotated to the front. On a miss the host loads the bytes: a page needing a rebuild stays
    // empty under its name when StopWithWarning is set, and a load error is raised again prefixed
    // with the archive the file came from.
    if (toFront) Point.Index = 0;
    for (size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i]->Name != name) continue;
        TPage* page = pages_[i].get();
        if (toFront && i != 0)
            std::rotate(pages_.begin(), pages_.begin() + static_cast<ptrdiff_t>(i),
                        pages_.begin() + static_cast<ptrdiff_t>(i) + 1);
        return page;
    }
    if (!host_.LoadFile) RaiseError(FormatText(Utf8ToCp932("%s:ファイルがありません").c_str(), name.c_str()));
    auto page = std::make_unique<TPage>();
    std::vector<uint8_t> bytes = host_.LoadFile(name);
    if (PageNeedsRebuild(bytes) && host_.StopWithWarning) {
        // As at start-up: the author is told and the window closes; the page stays empty.
        page->Name = name;
        host_.StopWithWarning(RebuildMessage(name));
    } else {
        try {
            page->LoadFromBytes(name, bytes);
        } catch (const ERukoError& error) {
            // A damaged page names itself, and the archive it came from.
            std::string where = FileManager ? FileManager->SourceOf(name) : name;
            // A message that already starts with the page name names its place, so it is rethrown
            // unchanged.
            if (std::string_view(error.what()).rfind(name, 0) == 0) throw;
            RaiseError(where + ":" + error.what());
        }
    }
    TPage* result = page.get();
    // A page brought to the front may push older ones out through FreePages; a page loaded without
    // toFront goes to the back and trims nothing.
    if (toFront) {
        pages_.insert(pages_.begin(), std::move(page));
        FreePages();
    } else {
        pages_.push_back(std::move(page));
    }
    return result;
}

TPage* TCallMan::CachedPage(const std::string& name) const
{
    for (const std::unique_ptr<TPage>& page : pages_)
        if (SameText(page->Name, name)) return page.get();
    return nullptr;
}

void TCallMan::FreePages()
{
    // Beyond the cache size the least recently used pages go, but never the current page.
    for (size_t i = pages_.size(); i-- > MaxCachedPages;) {
        if (pages_[i].get() == Point.Page) continue;
        if (ParamMan)
            if (TParamCollectionItem* item = ParamMan->Find(std::string(1, '\x01') + pages_[i]->Name))
                ParamMan->Remove(*item);
        pages_.erase(pages_.begin() + static_cast<ptrdiff_t>(i));
        if (pages_.size() <= MaxCachedPages) break;
    }
}

std::string TCallMan::GetArg(int i) const
{
    // Out-of-range indexes give "".
    return i >= 0 && i < GetArgCount() ? Point.Args[static_cast<size_t>(i)] : std::string();
}

std::string TCallMan::GetSenderName() const
{
    // The main flow and a frame without a sender have no sender name.
    if (Point.State == TCallState::Main || !Point.Sender || !host_.ComponentName) return std::string();
    return host_.ComponentName(Point.Sender);
}

TCustomParam* TCallMan::GetResult() const
{
    // The innermost frame's result; null when the stack is empty or that frame has none.
    return Stack.empty() ? nullptr : Stack.back().Result.get();
}

bool TCallMan::DeleteStack(int depth)
{
    // Returns false for depths out of range. The frame's scope is deleted before the erase; after
    // the erase the scope is synced and LowerScopesAbove(depth) runs.
    if (depth < 0 || depth >= StackCount()) return false;
    DeleteScope(depth);
    Stack.erase(Stack.begin() + depth);
    SyncScope();
    if (ParamMan) ParamMan->LowerScopesAbove(depth);
    return true;
}

void TCallMan::ExecuteCommand()
{
    TRunPoint& at = Point;
    lastWaits_ = false;
    TCommand* command = at.Page->Commands.At(at.Index);
    // No command at Index means the page ran off its end; Page becomes null, which ExecOne treats
    // as a return.
    if (!command) {
        at.Page = nullptr;
        return;
    }
    // The trace host hears only when the command changes, not on every repeat of a waiting one.
    if (host_.Trace && command != lastTraced_) {
        lastTraced_ = command;
        host_.Trace(static_cast<uint32_t>(GameTime), at.Page->Name, static_cast<int>(command->Line));
    }
    const bool debug = DebugReporting();
    if (debug) SetDebugPlace(at.Page->Name, static_cast<int>(command->Line), command->Def().Keyword);
    struct TLeavePlace
    {
        bool On;
        ~TLeavePlace()
        {
            // Clears the debug place on every exit, including a throw from Execute.
            if (On) ClearDebugPlace();
        }
    } leave{debug};
    // Disabled commands are skipped before Enter. Enter runs once per visit, because Entered is
    // cleared whenever Execute moves the point, so the next command is entered fresh.
    if (!at.Entered) {
        if (command->GetDisabled()) {
            ++at.Index;
            return;
        }
        command->Enter(*this);
        at.Entered = true;
    }
    // Running takes the Continue flag of the command about to run, and lastWaits_ lets ExecOne
    // report Waits.
    at.Running = command->GetContinue();
    lastWaits_ = command->WaitsForEvents();
    const TPage* const page = at.Page;
    const int32_t index = at.Index;
    command->Execute(*this, at);
    if (at.Page != page || at.Index != index) at.Entered = false;
}

TExecResult TCallMan::ExecOne()
{
    // The result is Waits for a command that waits for events, BackInFlow or BackInHandler when an
    // event handler's own frame returns, and Ran otherwise. Any exception ends the flow, is
    // reported with WhereAt, and gives Ran.
    if (!Point.Page || TerminateRequested) return TExecResult::Ran;
    TPage* const left = Point.Page;
    try {
        ExecuteCommand();
        if (DebugStopRequested()) TerminateRequested = true; // --debug=stop: no command after it
        if (TerminateRequested) return TExecResult::Ran;
        const TExecResult r = lastWaits_ ? TExecResult::Waits : TExecResult::Ran;
        if (Point.Page) return r;
        // The page ended. Until the caller's page is had, the flow still stands on the one left
        // (it stays cached, and with no caller the flow rests there: the next step ends it again).
        Point.Page = left;
        if (Stack.empty()) {
            Point.Running = false;
            return r;
        }
        // The callee's scope is deleted before the pop. A temp name is then looked up directly and
        // any other name by ResultPlace; a name that matches no variable is tried as an element
        // reference.
        DeleteScope(StackCount());
        TCallFrame frame = std::move(Stack.back());
        Stack.pop_back();
        SyncScope();
        if (!frame.ResultVar.empty() && frame.Result) {
            TParamCollectionItem* var = steprules::IsTempName(frame.ResultVar)
                                            ? ParamMan->Find(frame.ResultVar)
                                            : ParamMan->FindIndexed(frame.ResultVar, frame.ResultPlace);
            if (var) {
                var->ConvertFrom(*frame.Result);
            } else {
                try {
                    AssignToElement(frame.ResultVar, *frame.Result);
                } catch (const ERukoError&) {
                    // A name that denotes no variable receives nothing.
                }
            }
        }
        // The caller's page returns to the front. Point.Args is moved into GiveBack before the
        // frame's arguments replace it, so the callee's vector is reused.
        Point.Page = GetPage(frame.PageName, true);
        Point.Index = frame.Index;
        Point.Entered = frame.Entered;
        Point.Running = frame.Continue;
        GiveBack(std::move(frame.Result), std::move(Point.Args));
        Point.Args = std::move(frame.Args);
        Point.Sender = frame.Sender;
        // An entered command that an event interrupted gets back the state saved in HandlerFrame.
        if (!frame.SavedState.empty() && Point.Entered)
            if (TCommand* resumed = Point.Page->Commands.At(Point.Index)) {
                TKwBigMemoryStream state(std::move(frame.SavedState));
                resumed->LoadState(state);
            }
        // Only the return of the handler itself ends its event; calls inside it are ordinary.
        if (!frame.EventFrame) return r;
        // After the restore, Point.Sender is the caller's: none means the handler returned into
        // the main flow; otherwise it returned into another handler, unless the command waits.
        if (!Point.Sender) return TExecResult::BackInFlow;
        return r == TExecResult::Ran ? TExecResult::BackInHandler : r;
    } catch (const std::exception& error) {
        // The page is put back when it was cleared, so WhereAt can name the place.
        if (!Point.Page) Point.Page = left;
        TerminateRequested = true;
        if (host_.OnError) host_.OnError(WhereAt() + error.what());
        return TExecResult::Ran;
    }
}

std::string TCallMan::WhereAt() const
{
    if (!Point.Page) return std::string();
    const TCommand* command = CurrentCommand();
    // Gives "page(line): ", or "" with no page.
    return Point.Page->Name + (command ? "(" + std::to_string(command->Line) + ")" : std::string()) + ": ";
}

bool TCallMan::CheckEvent(int depth)
{
    // Also gives false while an entered command blocks events.
    if (!events_->Next()) return false; // the usual case between commands: nothing is pending
    TCommand* current = CurrentCommand();
    if (Point.Entered && current && current->BlocksEvents()) return false;
    TTimerData* entry = nullptr;
    std::string file, label;
    // A handler page that cannot be had would block the queue for good: such an event is dropped
    // and the next one is offered.
    while ((entry = events_->Next())) {
        // The last three characters of the file name are replaced with "rsb": "ev.txt:go" looks
        // for "ev.rsb" at label "go". Names shorter than three characters, and files the host
        // lacks, are dropped from the queue.
        SplitEventCommand(entry->Command, file, label);
        if (file.size() >= 3) {
            file.replace(file.size() - 3, 3, "rsb");
            if (host_.FileAvailable && host_.FileAvailable(file)) break;
        }
        events_->Remove(entry);
    }
    if (!entry) return false;
    // If the page cannot be had, the event is removed, the flow is ended and the error is
    // reported.
    try {
        PushFrame(HandlerFrame());
        Point.Page = GetPage(file, true);
    } catch (const std::exception& error) {
        events_->Remove(entry);
        TerminateRequested = true;
        if (host_.OnError) host_.OnError(file + ": " + error.what());
        return false;
    }
    // A negative label index is clamped to 0, the first command.
    Point.Index = label.empty() ? 0 : std::max(Point.Page->Commands.FindLabel(label), 0);
    if (host_.Trace && Point.Page->Commands.Count() > 0)
        if (TCommand* first = Point.Page->Commands.At(Point.Index))
            host_.Trace(static_cast<uint32_t>(GameTime), "<Event>" + file, static_cast<int>(first->Line));
    Point.Entered = false;
    // RemoveDepth later uses this depth to clear the entry when its handler returns.
    entry->Depth = depth;
    Point.Args = entry->Args;
    Point.Sender = entry->Target;
    Point.State = TCallState::Handler;
    return true;
}

bool TCallMan::InHandler() const
{
    for (const TCallFrame& frame : Stack)
        if (frame.EventFrame) return true;
    return false;
}

bool TCallMan::Step()
{
    // The two flags tell the caller why the step ended early; the method returns true on every
    // path.
    stepTimedOut_ = false;
    stepOutOfCommands_ = false;
    if (TerminateRequested) return true;
    int64_t budget = MaxCommandsPerStep;
    // The clock is read once every so many commands: reading it costs more than a command.
    constexpr int64_t ClockEvery = 1024;
    // At least one command runs each frame: a flow that rested (Running off) goes on here.
    using S = TCallState;
    using R = TExecResult;
    do {
        if (--budget < 0) {
            stepOutOfCommands_ = true;
            return true;
        }
        // The deadline is checked only when the budget is a multiple of 1024.
        if (StepDeadline && budget % ClockEvery == 0 && std::chrono::steady_clock::now() >= *StepDeadline) {
            stepTimedOut_ = true;
            return true;
        }
        switch (Point.State) {
        case S::Main: {
            // continue goes to the loop test, which passes because the state is now Handler.
            if (CheckEvent(1)) continue;
            const TPage* const page = Point.Page;
            const int32_t index = Point.Index;
            // A command still waiting (it stayed put) whose Continue flag is set would run again
            // and again within this frame: the step ends instead.
            if (ExecOne() == R::Waits && Point.Page == page && Point.Index == index && Point.Entered)
                return true;
            break;
        }
        case S::Handler: {
            // BackInFlow ends the event, removes its depth-1 entries and resumes a running main
            // flow. Waits moves to Waiting at depth 2 and ends the step.
            const R r = ExecOne();
            if (r == R::BackInFlow) {
                events_->RemoveDepth(1);
                Point.State = S::Main;
                Point.Running = true;
            } else if (r == R::Waits) {
                Point.Depth = 2;
                Point.State = S::Waiting;
                return true;
            } else if (Point.State != S::Handler) {
                Point.Running = true;
            } else if (!InHandler()) {
                // No handler is running any more (a save resumed here, or the handler's frame was
                // reset away): this is the main flow, which yields by its Continue flags.
                Point.State = S::Main;
            }
            break;
        }
        case S::Waiting:
            // A new event while waiting nests one level deeper into WaitHandler. With none, a
            // nested wait goes back to WaitHandler and depth 2 goes back to Handler, so the
            // waiting command runs again.
            if (CheckEvent(Point.Depth)) {
                ++Point.Depth;
                Point.State = S::WaitHandler;
            } else {
                Point.State = Point.Depth > 2 ? S::WaitHandler : S::Handler;
            }
            break;
        case S::WaitHandler: {
            const R r = ExecOne();
            // A nested handler's return pops one depth and clears its events; once back at depth
            // 2, Waiting resumes.
            if (r == R::BackInFlow || r == R::BackInHandler) {
                --Point.Depth;
                events_->RemoveDepth(Point.Depth);
                if (Point.Depth <= 2) Point.State = S::Waiting;
            } else if (r == R::Waits) {
                Point.State = S::Waiting;
                return true;
            }
            break;
        }
        default:
            Point.State = S::Main;
            break;
        }
    } while ((Point.Running || Point.State != S::Main) && !TerminateRequested);
    return true;
}

void TCallMan::PCReset(const std::string& pageName, int target, bool allLevels)
{
    // With allLevels, every frame's scope is deleted, commands entered in sender-less frames are
    // aborted, the page restarts at target and the event queue is cleared.
    DeleteScope(StackCount());
    if (allLevels) {
        for (int i = StackCount() - 1; i >= 0; --i) {
            TCallFrame& frame = Stack[static_cast<size_t>(i)];
            DeleteScope(i);
            if (!frame.Sender && frame.Entered)
                if (TPage* framePage = GetPage(frame.PageName, false))
                    if (TCommand* c = framePage->Commands.At(frame.Index)) c->Abort(*this);
        }
        Start(pageName);
        Point.Index = target;
        events_->Clear();
        return;
    }
    // The bottom is the first frame pushed with a sender, or the top when only the current point
    // has one. The nearest sender-less frame below it is rewritten to resume at target with
    // nothing saved, and the current point steps past its command; with no such frame the current
    // point jumps straight there.
    int bottom = -1;
    for (int i = 0; i < StackCount(); ++i)
        if (Stack[static_cast<size_t>(i)].Sender) {
            bottom = i;
            break;
        }
    if (bottom < 0 && Point.Sender) bottom = StackCount();
    TCallFrame* rewritten = nullptr;
    int position = -1;
    for (int i = bottom - 1; i >= 0; --i) {
        if (Stack[static_cast<size_t>(i)].Sender) continue;
        rewritten = &Stack[static_cast<size_t>(i)];
        position = i;
        break;
    }
    if (rewritten) {
        rewritten->PageName = pageName;
        rewritten->Index = target;
        rewritten->Entered = false;
        rewritten->ResultVar.clear();
        rewritten->Args.clear();
        rewritten->SavedState.clear();
        DeleteScope(position);
        ++Point.Index;
    } else {
        Point.Page = GetPage(pageName, true);
        Point.Index = target;
    }
    events_->RemoveRunning();
}

void TCallMan::NoteMissingBody(const TCommand& command)
{
    const size_t code = static_cast<size_t>(command.GetCode());
    // Each command code is noted once for the life of this TCallMan; without a Notice host the
    // note is only recorded.
    if (missingNoted_[code]) return;
    missingNoted_[code] = true;
    if (!host_.Notice) return;
    const TCommandDef& def = command.Def();
    host_.Notice(static_cast<uint32_t>(GameTime), command.OwnerPage().Name + "(" +
                                                      std::to_string(command.Line) + "): " + def.ClassName +
                                                      " (" + def.Keyword + ") is not supported yet; skipped");
}

void TCallMan::ResetAll(const std::string& pageName, int target)
{
    // The world is reset and the variables cleared before the page starts.
    if (host_.ResetWorld) host_.ResetWorld();
    if (ParamMan) ParamMan->ClearVariables();
    Start(pageName);
    Point.Index = target;
}

TCallFrame TCallMan::HandlerFrame() const
{
    // Captures the current point as an event frame. An entered command's state is serialized so
    // the command can resume once the handler returns.
    TCallFrame frame;
    frame.PageName = Point.Page ? Point.Page->Name : std::string();
    frame.Index = Point.Index;
    frame.Entered = Point.Entered;
    frame.Args = Point.Args;
    frame.Sender = Point.Sender;
    frame.Continue = Point.Running;
    frame.EventFrame = true;
    if (TCommand* current = CurrentCommand(); current && Point.Entered) {
        TKwBigMemoryStream state;
        current->SaveState(state);
        frame.SavedState = state.TakeBytes();
    }
    return frame;
}

void TCallMan::EnterResumePage(const std::string& pageName, int index)
{
    // Pushes the same kind of frame an event does, then enters the page at index with its command
    // not yet entered.
    PushFrame(HandlerFrame());
    Point.Page = GetPage(pageName, true);
    Point.Index = index;
    Point.Entered = false;
}

namespace {

void WriteStrings(TKwBigStream& s, const std::vector<std::string>& list)
{
    WriteU32(s, static_cast<uint32_t>(list.size()));
    for (const std::string& item : list)
        WriteStr(s, item);
}

std::vector<std::string> ReadStrings(TKwBigStream& s)
{
    uint32_t count = ReadU32(s);
    CheckCount(s, count, 4);
    // Grown as the strings arrive: a count over bytes that are no strings costs nothing.
    std::vector<std::string> list;
    for (uint32_t i = 0; i < count; ++i)
        list.push_back(ReadStr(s));
    return list;
}

} // namespace

void TCallMan::SaveFrame(TKwBigStream& s, const TCallFrame& frame) const
{
    // The field order must mirror LoadFrame. The sender is stored by component name, "" when there
    // is none, and the result by its var type byte, 0 for none.
    WriteStr(s, frame.PageName);
    WriteInt(s, frame.Index);
    WriteByte(s, frame.Entered ? 1 : 0);
    WriteByte(s, frame.Continue ? 1 : 0);
    WriteStr(s, frame.ResultVar);
    WriteStrings(s, frame.Args);
    WriteStr(s, frame.Sender && host_.ComponentName ? host_.ComponentName(frame.Sender) : std::string());
    WriteU32(s, static_cast<uint32_t>(frame.SavedState.size()));
    WriteExact(s, frame.SavedState.data(), static_cast<int64_t>(frame.SavedState.size()));
    const uint8_t type = frame.Result ? frame.Result->GetVarType() : 0;
    WriteByte(s, type);
    if (type) frame.Result->SaveToStream(s);
}

TCallFrame TCallMan::LoadFrame(TKwBigStream& s, std::string* senderName) const
{
    TCallFrame frame;
    frame.PageName = ReadStr(s);
    frame.Index = ReadInt(s);
    frame.Entered = ReadByte(s) != 0;
    frame.Continue = ReadByte(s) != 0;
    frame.ResultVar = ReadStr(s);
    frame.Args = ReadStrings(s);
    std::string sender = ReadStr(s);
    // With senderName given, the name is handed back for CommitState to resolve later; otherwise
    // the sender is resolved at once. ptVar results are rejected as damage.
    if (senderName)
        *senderName = sender;
    else if (!sender.empty() && host_.FindComponent)
        frame.Sender = host_.FindComponent(sender);
    uint32_t size = ReadU32(s);
    // The saved-state length is checked against the stream before the buffer is sized.
    CheckCount(s, size, 1);
    frame.SavedState.resize(size);
    ReadExact(s, frame.SavedState.data(), size);
    uint8_t type = ReadByte(s);
    if (type) {
        frame.Result = CreateParamByType(type);
        if (!frame.Result || type == ptVar) RaiseDamaged();
        frame.Result->LoadFromStream(s);
    }
    return frame;
}

void TCallMan::SaveToStream(TKwBigStream& s) const
{
    WriteStr(s, Point.Page ? Point.Page->Name : std::string());
    WriteInt(s, Point.Index);
    WriteByte(s, Point.Running ? 1 : 0);
    WriteByte(s, Point.Entered ? 1 : 0);
    WriteInt(s, static_cast<int32_t>(Point.State));
    WriteStr(s, Point.Sender && host_.ComponentName ? host_.ComponentName(Point.Sender) : std::string());
    WriteStrings(s, Point.Args);
    // An empty frame fills the spare slot; the loader reads it and throws it away.
    SaveFrame(s, TCallFrame()); // the spare frame
    WriteU32(s, static_cast<uint32_t>(Stack.size()));
    for (const TCallFrame& frame : Stack)
        SaveFrame(s, frame);
    WriteInt(s, Point.Depth);
    // The current command's state goes last, and only when that command is entered.
    if (TCommand* current = CurrentCommand(); current && Point.Entered) current->SaveState(s);
}

void TCallMan::LoadFromStream(TKwBigStream& s, int version)
{
    // Everything is read and checked before the commit, so a damaged stream throws before the live
    // point and stack change.
    TLoadedState loaded = ReadState(s, version);
    CommitState(loaded);
}

namespace {

// True when a "ruko" + three digits tag lies at the position (which does not move).
bool HasStateTag(TKwBigStream& s)
{
    const int64_t start = s.GetPosition();
    // Tagged when the read yields a nonzero version or moves the position; the position is
    // restored either way.
    const bool tagged = ReadStateVersion(s) != 0 || s.GetPosition() != start;
    s.SetPosition(start);
    return tagged;
}

// Raises the damaged-file error unless the frame's saved state is one its command reads whole:
// only an entered command in range keeps a state, and it reads exactly the bytes it wrote. Anything
// else means the page changed since the save and the bytes belong to no command.
void CheckFrameState(TCallMan& calls, const TCallFrame& frame)
{
    // The probe saves the command's live state, loads the frame's bytes under TryReading, then
    // restores the saved state before anything is raised; bytes that read short or long, or throw,
    // count as damage.
    if (frame.SavedState.empty()) return;
    TPage* page = frame.Entered ? calls.GetPage(frame.PageName, false) : nullptr;
    TCommand* command = page ? page->Commands.At(frame.Index) : nullptr;
    if (!command) RaiseDamaged();
    TKwBigMemoryStream before;
    command->SaveState(before);
    const bool exact = TryReading([&] {
                           TKwBigMemoryStream state(frame.SavedState);
                           command->LoadState(state);
                           return state.GetPosition() == state.GetSize();
                       }).value_or(false);
    before.SetPosition(0);
    command->LoadState(before);
    if (!exact) RaiseDamaged();
}

} // namespace

TCallMan::TLoadedState TCallMan::ReadState(TKwBigStream& s, int version)
{
    TLoadedState loaded;
    loaded.PageName = ReadStr(s);
    loaded.Index = ReadInt(s);
    loaded.Running = ReadByte(s) != 0;
    loaded.Entered = ReadByte(s) != 0;
    loaded.State = ReadInt(s);
    // Only states 0 to 3 are accepted, at most MaxStackDepth frames, and, from version 116, an
    // event depth between 2 and count + 2. Senders are kept as names until the commit.
    if (loaded.State < 0 || loaded.State > 3) RaiseDamaged();
    loaded.Sender = ReadStr(s);
    loaded.Args = ReadStrings(s);
    LoadFrame(s, nullptr); // the spare frame carries nothing
    const uint32_t count = ReadU32(s);
    if (count > MaxStackDepth) RaiseDamaged();
    CheckCount(s, count, 4 + 4 + 1 + 1 + 4 + 4 + 4 + 4 + 1);
    for (uint32_t i = 0; i < count; ++i) {
        std::string sender;
        loaded.Stack.push_back(LoadFrame(s, &sender));
        loaded.StackSenders.push_back(std::move(sender));
    }
    if (version >= 116) {
        loaded.EventDepth = ReadInt(s);
        if (loaded.EventDepth < 2 || loaded.EventDepth > static_cast<int32_t>(count) + 2) RaiseDamaged();
    }
    // Which frames events pushed is not stored: an event that interrupted a waiting command saved
    // that command's state, and a handler started from the main flow sits on the topmost frame of
    // the main flow.
    bool anyEventFrame = false;
    for (TCallFrame& frame : loaded.Stack) {
        frame.EventFrame = frame.Entered || !frame.SavedState.empty();
        anyEventFrame |= frame.EventFrame;
    }
    // When the record says Handler but no frame was marked, the topmost frame without a sender
    // becomes the handler's frame.
    if (loaded.State == static_cast<int32_t>(TCallState::Handler) && !anyEventFrame)
        for (size_t i = loaded.Stack.size(); i-- > 0;)
            if (loaded.StackSenders[i].empty()) {
                loaded.Stack[i].EventFrame = true;
                break;
            }
    for (const TCallFrame& frame : loaded.Stack)
        CheckFrameState(*this, frame);
    // toFront is false here, so reading leaves Point.Index and the cache order alone.
    TPage* page = loaded.PageName.empty() ? nullptr : GetPage(loaded.PageName, false);
    TCommand* current = page && loaded.Entered ? page->Commands.At(loaded.Index) : nullptr;
    // Nothing sizes this state: a tagged one where the command keeps none (or is gone) was
    // written over another page than this one.
    if (page && loaded.Entered && !current && HasStateTag(s)) RaiseDamaged();
    if (current) {
        // The command may be the one running now: a damaged record must not leave it half
        // loaded, nor a record that is not committed in the end.
        TKwBigMemoryStream before;
        current->SaveState(before);
        // A command that keeps no state, with a tagged block in the stream, means the block was
        // written for another command.
        if (before.GetSize() == 0 && HasStateTag(s)) RaiseDamaged();
        try {
            current->LoadState(s);
        } catch (...) {
            before.SetPosition(0);
            current->LoadState(before);
            throw;
        }
        // Restored and RestoredBefore let AbandonState undo this load.
        loaded.Restored = current;
        loaded.RestoredBefore = before.TakeBytes();
    }
    return loaded;
}

void TCallMan::AbandonState(TLoadedState& loaded)
{
    // Does nothing once the state is committed or when no command was restored.
    if (loaded.Committed || !loaded.Restored) return;
    TKwBigMemoryStream before(std::move(loaded.RestoredBefore));
    loaded.Restored->LoadState(before);
    loaded.Restored = nullptr;
}

void TCallMan::CommitState(TLoadedState& loaded)
{
    // Marked committed first, so a later AbandonState leaves the loaded command state in place.
    // Sender names that find no component become 0, and the page is brought to the front.
    loaded.Committed = true;
    auto find = [this](const std::string& name) -> TComponentHandle {
        return !name.empty() && host_.FindComponent ? host_.FindComponent(name) : 0;
    };
    for (size_t i = 0; i < loaded.Stack.size(); ++i)
        loaded.Stack[i].Sender = find(loaded.StackSenders[i]);
    TPage* page = loaded.PageName.empty() ? nullptr : GetPage(loaded.PageName, true);
    Point.Page = page;
    Point.Index = loaded.Index;
    Point.Running = loaded.Running;
    Point.Entered = loaded.Entered;
    Point.State = static_cast<TCallState>(loaded.State);
    Point.Sender = find(loaded.Sender);
    Point.Args = std::move(loaded.Args);
    Stack = std::move(loaded.Stack);
    SyncScope();
    Point.Depth = loaded.EventDepth;
}

} // namespace ruko
