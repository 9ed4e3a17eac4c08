#include "engine/objcommands.h"

#include "base/debugreport.h"
#include "base/error.h"
#include "base/globals.h"
#include "base/text.h"
#include "components/baselist.h"
#include "components/images.h"
#include "components/particle.h"
#include "components/propmotion.h"
#include "engine/callman.h"
#include "engine/comfactory.h"
#include "engine/commands.h"
#include "engine/runhost.h"
#include "io/fields.h"
#include "media/mediaitem.h"
#include "params/functable.h"

namespace ruko {
namespace {

// The engine's queue as the component list sees it.
class TTimerListQueue final : public TEventQueue
{
  public:
    explicit TTimerListQueue(TTimerList& list) : list_(list) {}

    void Post(TComponentHandle target, const std::string& command, const std::vector<std::string>& args,
              uint8_t code) override
    {
        list_.Post(target, command, args, code);
    }
    int Find(TComponentHandle target, uint8_t code) const override { return list_.Find(target, code); }
    void RemovePending(TComponentHandle target) override { list_.RemovePending(target); }
    std::vector<TEventRecord> Entries() const override
    {
        std::vector<TEventRecord> out;
        for (int i = 0; i < list_.Count(); ++i) {
            const TTimerData& e = list_[i];
            out.push_back({e.Command, e.Target, e.Code, e.Depth, e.Args});
        }
        return out;
    }
    void Replace(std::vector<TEventRecord> entries) override
    {
        list_.Clear();
        for (const TEventRecord& e : entries) {
            list_.Post(e.Target, e.Command, e.Args, e.Code);
            // The queue hands out its entries read-only; a loaded entry keeps its saved depth.
            const_cast<TTimerData&>(list_[list_.Count() - 1]).Depth = e.Depth;
        }
    }

  private:
    TTimerList& list_;
};

// A component a script names; under --debug a name nothing has is reported.
TRukoObject* FindNamed(TRukoBaseList* list, const std::string& name)
{
    TRukoObject* obj = list && !name.empty() ? list->FindComponent(name) : nullptr;
    if (!obj && DebugReporting()) DebugReport("no component named \"" + Cp932ToUtf8(name) + "\"");
    return obj;
}

class TComponentProperties final : public TPropertyAccess
{
  public:
    bool GetProperty(const std::string& component, int id, TCustomParam& result) override
    {
        TRukoObject* obj = FindNamed(Bases, component);
        if (!obj) return false;
        obj->GetProperty(id, result);
        return true;
    }
    bool SetProperty(const std::string& component, int id, const TCustomParam& value) override
    {
        TRukoObject* obj = FindNamed(Bases, component);
        if (!obj) return false;
        obj->SetProperty(id, value);
        return true;
    }
};

TComponentProperties PropertyAccess;

TRukoBaseList& List()
{
    if (!Bases) RaiseError(Utf8ToCp932("コンポーネントがありません"));
    return *Bases;
}

// Box creation: a box on the active base window, then the carried properties.
class TComBoxNew final : public TCommand
{
  public:
    static constexpr int CreatedKind = LT_BOX;
    using TCommand::TCommand;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        ++at.Index;
        if (TRukoObject* box = List().CreateComponent(CreatedKind)) ApplyProperties(*this, *box);
    }
};

// Image creation: the image keeps its own copy of the wait expression (PR_DELAY) and evaluates it
// each time its animation arrives at the last frame.
class TComImgNew final : public TCommand
{
  public:
    static constexpr int CreatedKind = LT_IMAGES;
    using TCommand::TCommand;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        ++at.Index;
        TRukoObject* obj = List().CreateComponent(CreatedKind);
        if (!obj) return;
        if (auto* images = dynamic_cast<TRukoCustomImages*>(obj))
            if (const TExpr* wait = Prop(PR_DELAY)) images->LastFrameWait.Assign(wait->Program());
        ApplyProperties(*this, *obj);
    }
};

// Particle creation: the emitter keeps its own copies of the birth expressions (PR_APPEARX,
// PR_APPEARY, PR_DELAY) and runs them for every particle.
class TComParticleNew final : public TCommand
{
  public:
    static constexpr int CreatedKind = LT_PARTICLE;
    using TCommand::TCommand;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        ++at.Index;
        TRukoObject* obj = List().CreateComponent(CreatedKind);
        if (!obj) return;
        if (auto* emitter = dynamic_cast<TRukoParticle*>(obj)) {
            if (const TExpr* x = Prop(PR_APPEARX)) emitter->BirthX.Assign(x->Program());
            if (const TExpr* y = Prop(PR_APPEARY)) emitter->BirthY.Assign(y->Program());
            if (const TExpr* interval = Prop(PR_DELAY)) emitter->BirthInterval.Assign(interval->Program());
        }
        ApplyProperties(*this, *obj);
    }
};

// A creating command of a kind without further work: the component, then its properties.
template <int Kind> class TComCreate final : public TCommand
{
  public:
    static constexpr int CreatedKind = Kind;
    using TCommand::TCommand;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        ++at.Index;
        if (TRukoObject* obj = List().CreateComponent(Kind)) ApplyProperties(*this, *obj);
    }
};
using TComTimer = TComCreate<LT_TIMER>;
using TComTileNew = TComCreate<LT_TILE>;
using TComBtnNew = TComCreate<LT_BUTTON>;
using TComMapImgNew = TComCreate<LT_MAPIMG>;
using TComSliderNew = TComCreate<LT_SLIDER>;
using TComScrollbarNew = TComCreate<LT_SCROLLBAR>;
using TComGaugeNew = TComCreate<LT_GAUGE>;
using TComCinema = TComCreate<LT_CINEMA>;
using TComMesNew = TComCreate<LT_MES>;
using TComFireNew = TComCreate<LT_FIRE>;
using TComWaveNew = TComCreate<LT_WAVE>;
using TComCaption = TComCreate<LT_LABEL>;
using TComCGCaption = TComCreate<LT_CGLABEL>;
using TComPrevMenuNew = TComCreate<LT_PREVMENU>;
using TComEditNew = TComCreate<LT_EDIT>;
using TComMemoNew = TComCreate<LT_MEMO>;

// A sound or movie starts once its properties are set: fading in when it has a fade time.
template <int Kind> class TComMediaNew final : public TCommand
{
  public:
    static constexpr int CreatedKind = Kind;
    using TCommand::TCommand;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        ++at.Index;
        TRukoObject* media = List().CreateComponent(Kind);
        if (!media) return;
        ApplyProperties(*this, *media);
        auto delay = CreateParamByType(ptInt);
        media->GetProperty(PR_DELAY, *delay);
        media->SetRunState(delay->GetInt() != 0 ? TRunState::Starting : TRunState::Running);
    }
};
using TComSound = TComMediaNew<LT_SOUND>;
using TComMovie = TComMediaNew<LT_VIDEO>;

// A menu opens once its properties are set, animating over its delay.
class TComMenu final : public TCommand
{
  public:
    static constexpr int CreatedKind = LT_MENU;
    using TCommand::TCommand;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        ++at.Index;
        TRukoObject* menu = List().CreateComponent(CreatedKind);
        if (!menu) return;
        ApplyProperties(*this, *menu);
        menu->SetRunState(TRunState::Starting);
    }
};

// Closes the named menu gracefully; it goes once its closing events have run.
class TComMenuClose final : public TCommand
{
  public:
    using TCommand::TCommand;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        ++at.Index;
        std::string name = ExprAt(TComFields<ccMenuClose>::Object).Str().value_or(std::string());
        if (TRukoObject* obj = FindNamed(&List(), name)) obj->SetRunState(TRunState::Stopping);
    }
};

class TComMediaPlay final : public TCommand
{
  public:
    using TCommand::TCommand;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        ++at.Index;
        std::string name = ExprAt(TComFields<ccMediaPlay>::Object).Str().value_or(std::string());
        if (TRukoObject* obj = FindNamed(&List(), name)) obj->StartPlayback();
    }
};

// Creates a property motion: each field only when its expression yields a value.
class TComPropMotion final : public TCommand
{
  public:
    using TCommand::TCommand;
    using F = TComFields<ccPropMotion>;
    static constexpr int CreatedKind = LT_PROPMOTION;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        ++at.Index;
        std::optional<std::string> name = ExprAt(F::Name).Str();
        std::optional<std::string> target = ExprAt(F::Target).Str();
        const int32_t id = PropertyId(ExprAt(F::Property));
        const TCustomParam* value = ExprAt(F::Value).Run();
        std::optional<Extended> targetValue;
        if (value) targetValue = value->GetFloat();
        std::optional<int32_t> duration = ExprAt(F::Duration).Int();
        std::optional<int32_t> kind = ExprAt(F::Kind).Int();
        std::optional<bool> paused = Has(F::Flag) ? ExprAt(F::Flag).Flag() : std::nullopt;
        auto* motion = dynamic_cast<TRukoPropMotion*>(List().CreateComponent(CreatedKind));
        if (!motion) return;
        if (name && !name->empty()) motion->SetName(*name);
        if (target) motion->TargetName = *target;
        motion->PropId = id;
        if (targetValue) motion->TargetValue = *targetValue;
        if (duration) motion->Duration = *duration;
        if (kind) motion->Easing = *kind;
        if (paused) motion->Paused = *paused;
    }
};

// Stops a sound (or any component with a run state): at once and deleted, or fading out over
// the given time, optionally waiting until it has gone.
class TComMovieStop final : public TCommand
{
  public:
    using TCommand::TCommand;
    using F = TComFields<ccMovieStop>;

    void Enter(TCallMan&) override
    {
        NoEvents = Has(F::NoEvents) && ExprAt(F::NoEvents).Flag().value_or(false);
        Waiting = false;
        Target = 0;
        std::string name = ExprAt(F::Object).Str().value_or(std::string());
        TRukoObject* target = FindNamed(&List(), name);
        if (!target) return;
        const int32_t time = ExprAt(F::Time).Int().value_or(0);
        if (time > 0) {
            auto source = CreateParamByType(ptStr);
            target->GetProperty(PR_SOURCE, *source);
            const std::string file = source->GetStr();
            const TRunState state = target->GetRunState();
            if ((file.rfind("CD_", 0) == 0 || MediaFileExists(file)) &&
                (state == TRunState::Running || state == TRunState::Starting)) {
                auto delay = CreateParamByType(ptInt);
                delay->SetInt(time);
                target->SetProperty(PR_DELAY, *delay);
                target->SetRunState(TRunState::Stopping);
                Target = target->Handle;
            }
        } else {
            target->SetRunState(TRunState::Stopped);
            target->Delete();
        }
        Waiting = ExprAt(F::Wait).Flag().value_or(false);
    }

    void Execute(TCallMan&, TRunPoint& at) override
    {
        if (!Target || !Waiting || !List().Resolve(Target)) ++at.Index;
    }

    bool WaitsForEvents() const override { return Waiting; }
    bool BlocksEvents() const override { return NoEvents; }

    void SaveState(TKwBigStream& s) override { WriteTargetState(s, Target, Waiting, NoEvents); }
    void LoadState(TKwBigStream& s) override
    {
        Target = ComponentHandleOf(ReadTargetState(s, Waiting, NoEvents));
    }

    TComponentHandle Target = 0;
    bool Waiting = false;
    bool NoEvents = false;
};

class TComObjDel final : public TCommand
{
  public:
    using TCommand::TCommand;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        ++at.Index;
        std::string name = ExprAt(TComFields<ccObjDel>::Object).Str().value_or(std::string());
        if (name.empty() || !Bases) return;
        TRukoObject* obj = Bases->FindComponent(name);
        // The base windows are found by their system names but are never deleted.
        if (obj && !(obj->AsControl() && obj->AsControl()->IsBase())) obj->Delete();
    }
};

// The screen flip: optionally moves components to the back window behind a snapshot of the
// screen, runs the transition over the given time and then shows the back window.
class TComFlip final : public TCommand
{
  public:
    using TCommand::TCommand;
    using F = TComFields<ccFlip>;

    // Where a flip stands between its executions.
    enum class TPhase : uint8_t
    {
        Entered = 0,  // the first execution only yields
        Starting = 1, // the next one starts the clock
        Running = 2,  // the transition runs until its length has passed
        Switch = 3,   // no transition to wait for: switch at the first execution
    };

    void Enter(TCallMan&) override
    {
        Phase = TPhase::Entered;
        int32_t kind = ExprAt(F::Kind).Int().value_or(0);
        if (kind > WipeTypeCount || kind < 0) kind = 0;
        std::optional<int32_t> duration = ExprAt(F::Duration).Int();
        int32_t d = std::max(duration.value_or(1), 1);
        bool reverse = ExprAt(F::Mode).Flag().value_or(false);
        NoEvents = Has(F::NoEvents) && ExprAt(F::NoEvents).Flag().value_or(false);
        HideAfter = ExprAt(F::HideRest).Flag().value_or(false);
        positiveDuration_ = duration && *duration > 0;
        TRukoBaseList& list = List();
        std::optional<int32_t> selection = ExprAt(F::Selection).Int();
        if (selection) {
            if (!positiveDuration_)
                Phase = TPhase::Switch;
            else
                list.TakeSnapshot();
            TRukoBase& active = list.GetActiveBase();
            // Children move last to first; the flip snapshot stays.
            std::vector<TRukoControl*> children;
            for (const auto& child : active.Children)
                children.push_back(child.get());
            for (size_t i = children.size(); i-- > 0;) {
                TRukoControl* child = children[i];
                if (child->Name == std::string(2, SOH)) continue;
                if (Matches(child->Name) == *selection) child->SetParent(&list.GetBackBase());
            }
        }
        if (Phase != TPhase::Switch) {
            // The back window must hold its picture before the transition reads it.
            TRukoBase& back = list.GetBackBase();
            back.MarkAllDirty();
            back.PaintBase();
            TCustomWipe* wipe = list.SetActiveBase(list.ActiveBase, kind, d, 0, true, reverse);
            if (wipe) {
                if (auto p = ExprAt(F::Param1).Int()) wipe->SetParam(0, *p);
                if (auto p = ExprAt(F::Param2).Int()) wipe->SetParam(1, *p);
                if (Has(F::Rule))
                    if (auto r = ExprAt(F::Rule).Str()) wipe->SetRuleName(*r);
                if (Has(F::DiffOnly))
                    if (auto f = ExprAt(F::DiffOnly).Flag()) wipe->DiffOnly = *f;
                wipe->Prepare();
            }
        }
    }

    void Execute(TCallMan&, TRunPoint& at) override
    {
        TRukoBaseList& list = List();
        if (Phase == TPhase::Entered) {
            Phase = TPhase::Starting;
            at.Running = false;
            return;
        }
        if (Phase == TPhase::Starting) {
            StartTime = GameTime;
            Phase = TPhase::Running;
        }
        // A click on the picture laid over the screen ends the transition at once, as a click
        // finishes a page being typed; a flip that blocks events runs its whole length. Either way
        // the click is the flip's alone, as when the picture swallowed it.
        bool& click = list.GetActiveBase().LClick;
        const bool clicked = !NoEvents && click;
        click = false;
        if (Phase == TPhase::Running && !clicked && GameTime - StartTime < list.GetTransitionDuration()) {
            list.SetTransitionElapsed(GameTime - StartTime);
            at.Running = false;
            return;
        }
        Finish(list, false);
        ++at.Index;
    }

    void Abort(TCallMan&) override
    {
        if (Bases) Finish(*Bases, true);
    }

    bool WaitsForEvents() const override { return positiveDuration_; }
    bool BlocksEvents() const override { return NoEvents; }

    void SaveState(TKwBigStream& s) override
    {
        WriteStateHeader(s);
        WriteByte(s, NoEvents ? 1 : 0);
        WriteByte(s, HideAfter ? 1 : 0);
    }
    void LoadState(TKwBigStream& s) override
    {
        if (ReadStateVersion(s) >= 100) {
            NoEvents = ReadByte(s) != 0;
            HideAfter = ReadByte(s) != 0;
        }
    }

    TPhase Phase = TPhase::Entered;
    int32_t StartTime = 0;
    bool NoEvents = false;
    bool HideAfter = false;

  private:
    // 1 when a list names the component, else 0.
    int32_t Matches(const std::string& name) const
    {
        for (const TExpr& e : Fields[F::Lists].List) {
            std::optional<std::string> text = e.Str();
            if (!text) continue;
            size_t start = 0;
            while (start <= text->size()) {
                size_t end = text->find_first_of("\r\n", start);
                if (end == std::string::npos) end = text->size();
                if (text->compare(start, end - start, name) == 0 && end - start == name.size()) return 1;
                start = end + 1;
            }
        }
        return 0;
    }

    void Finish(TRukoBaseList& list, bool aborted)
    {
        list.SetActiveBase(list.ActiveBase ^ 1, 0, 0, 0, true, false);
        if (TRukoObject* snapshot = list.FindComponent(std::string(2, SOH))) snapshot->Delete();
        if (HideAfter) {
            TRukoBase& hidden = list.GetBackBase();
            std::vector<TRukoControl*> children;
            for (const auto& child : hidden.Children)
                children.push_back(child.get());
            for (TRukoControl* child : children)
                if (aborted || !child->IsCabinet()) child->Delete();
        }
    }

    bool positiveDuration_ = false;
};

// The cabinet commands: the cabinet is named by the command's PR_NAME; a component is chosen when
// a name expression yields exactly its name, or, with Invert, when none does.
class TComCabinet : public TCommand
{
  public:
    using TCommand::TCommand;
    using F = TComFields<ccCabinetSave>;
    static_assert(int{F::Invert} == int{TComFields<ccCabinetLoad>::Invert} &&
                  int{F::Names} == int{TComFields<ccCabinetLoad>::Names});

  protected:
    std::string CabinetName() const
    {
        const TExpr* name = Prop(PR_NAME);
        return name ? name->Str().value_or(std::string()) : std::string();
    }

    bool Matches(const std::string& name) const
    {
        const bool invert = ExprAt(F::Invert).Flag().value_or(false);
        for (const TExpr& e : Fields[F::Names].List)
            if (e.Str() == name) return !invert;
        return invert;
    }

    // Moves the chosen children of `from` (last to first) into `to`; never `to` itself or a
    // component that holds it.
    void MoveChosen(TRukoBaseList& list, TRukoControl& from, TRukoControl& to) const
    {
        std::vector<TRukoControl*> children;
        for (const auto& child : from.Children)
            children.push_back(child.get());
        for (size_t i = children.size(); i-- > 0;) {
            TRukoControl* child = children[i];
            if (child == &to || child->IsAncestorOf(&to) || list.IsPendingDelete(child)) continue;
            if (Matches(child->Name)) child->SetParent(&to);
        }
    }

    static TRukoControl* AsCabinet(TRukoObject* obj)
    {
        TRukoControl* control = obj ? obj->AsControl() : nullptr;
        return control && control->IsCabinet() ? control : nullptr;
    }

    static void DeleteWhenEmpty(TRukoBaseList& list, TRukoControl& cabinet)
    {
        for (const auto& child : cabinet.Children)
            if (!list.IsPendingDelete(child.get())) return;
        cabinet.Delete();
    }
};

// Puts components of the back base window away into a cabinet, made on base window 0 when there
// is none of that name. A name held by another kind of component (or none at all) does nothing:
// a second component of that name would never be found again.
class TComCabinetSave final : public TComCabinet
{
  public:
    static constexpr int CreatedKind = LT_CABINET;
    using TComCabinet::TComCabinet;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        ++at.Index;
        const std::string name = CabinetName();
        if (name.empty()) return;
        TRukoBaseList& list = List();
        TRukoControl* cabinet = nullptr;
        if (TRukoObject* found = list.FindComponent(name)) {
            cabinet = AsCabinet(found);
            if (!cabinet) return;
        } else if (TRukoObject* made = list.CreateComponent(CreatedKind)) {
            made->SetName(name);
            cabinet = made->AsControl();
            if (cabinet) cabinet->SetParent(&list.GetBase(0));
        }
        if (!cabinet) return;
        MoveChosen(list, list.GetBackBase(), *cabinet);
        DeleteWhenEmpty(list, *cabinet);
    }
};

// Takes components out of a cabinet onto the back base window.
class TComCabinetLoad final : public TComCabinet
{
  public:
    using TComCabinet::TComCabinet;
    void Execute(TCallMan&, TRunPoint& at) override
    {
        ++at.Index;
        const std::string name = CabinetName();
        TRukoBaseList& list = List();
        TRukoObject* found = name.empty() ? nullptr : list.FindComponent(name);
        TRukoControl* cabinet = AsCabinet(found);
        if (!cabinet) return;
        MoveChosen(list, *cabinet, list.GetBackBase());
        DeleteWhenEmpty(list, *cabinet);
    }
};

} // namespace

void ApplyProperties(const TCommand& command, TRukoObject& component)
{
    TRukoBaseList& list = List();
    bool parentGiven = false;
    for (uint8_t id : PropertyCreationOrder) {
        const TExpr* expr = command.Prop(id);
        if (!expr) continue;
        const TPropertyInfo& row = PropertyTable[id];
        if (row.Creation == TCreation::NotApplied) continue;
        const TCustomParam* value = expr->Run();
        std::unique_ptr<TCustomParam> fallback;
        if (!value) {
            if (row.Creation == TCreation::OnlyIfGiven) continue;
            fallback = CreateParamByType(row.CreationDefault.Kind ? row.CreationDefault.Kind : row.Access);
            row.CreationDefault.StoreInto(*fallback);
            value = fallback.get();
        }
        // The position rule of an image on an image reads the image's own size.
        if (id == PR_LEFT)
            if (auto* image = dynamic_cast<TRukoCustomImage*>(&component);
                image && image->HasPicture && image->NeedsOwnLayout())
                image->Layout();
        if (id == PR_NAME) {
            std::string name = value->GetStr();
            if (!name.empty()) component.SetName(name);
        } else if (id == PR_PARENT) {
            parentGiven = true;
            if (TRukoControl* control = component.AsControl()) {
                TRukoControl* container = list.FindContainer(value->GetStr());
                control->SetParent(container ? container : &list.GetActiveBase());
            }
        } else {
            component.SetProperty(id, *value);
        }
    }
    (void)parentGiven; // without a parent the component already lies on the active base window
    if (TRukoControl* control = component.AsControl()) control->Invalidate();
}

void RegisterObjectCommands()
{
    RegisterCommand<TComBoxNew>(ccBoxNew);
    RegisterCommand<TComImgNew>(ccImgNew);
    RegisterCommand<TComTileNew>(ccTileNew);
    RegisterCommand<TComBtnNew>(ccBtnNew);
    RegisterCommand<TComMapImgNew>(ccMapImgNew);
    RegisterCommand<TComSliderNew>(ccSliderNew);
    RegisterCommand<TComScrollbarNew>(ccScrollbarNew);
    RegisterCommand<TComGaugeNew>(ccGaugeNew);
    RegisterCommand<TComMenu>(ccMenu);
    RegisterCommand<TComMenuClose>(ccMenuClose);
    RegisterCommand<TComCinema>(ccCinema);
    RegisterCommand<TComMesNew>(ccMesNew);
    RegisterCommand<TComFireNew>(ccFireNew);
    RegisterCommand<TComParticleNew>(ccParticleNew);
    RegisterCommand<TComWaveNew>(ccWaveNew);
    RegisterCommand<TComCaption>(ccCaption);
    RegisterCommand<TComCGCaption>(ccCGCaption);
    RegisterCommand<TComPrevMenuNew>(ccPrevMenuNew);
    RegisterCommand<TComEditNew>(ccEditNew);
    RegisterCommand<TComMemoNew>(ccMemoNew);
    RegisterCommand<TComObjDel>(ccObjDel);
    RegisterCommand<TComFlip>(ccFlip);
    RegisterCommand<TComTimer>(ccTimer);
    RegisterCommand<TComSound>(ccSound);
    RegisterCommand<TComMovie>(ccMovie);
    RegisterCommand<TComMovieStop>(ccMovieStop);
    RegisterCommand<TComMediaPlay>(ccMediaPlay);
    RegisterCommand<TComPropMotion>(ccPropMotion);
    RegisterCommand<TComCabinetSave>(ccCabinetSave);
    RegisterCommand<TComCabinetLoad>(ccCabinetLoad);
    RegisterTextCommands();
    RegisterHistoryCommands();
}

TComponentList::TComponentList(TTimerList& events, int32_t width, int32_t height, TComponentHost* host)
    : queue_(std::make_unique<TTimerListQueue>(events)), list_(Bases)
{
    if (!host) {
        ownHost_ = std::make_unique<TRunComponentHost>();
        host = ownHost_.get();
    }
    list_.Create(queue_.get(), host).SetSize(width, height);
    CurrentSysFuncs().Properties = &PropertyAccess;
}

void WriteTargetState(TKwBigStream& s, TComponentHandle target, bool waiting, bool noEvents)
{
    WriteStateHeader(s);
    WriteStr(s, target ? ComponentNameOf(target) : std::string());
    WriteByte(s, waiting ? 1 : 0);
    WriteByte(s, noEvents ? 1 : 0);
}

std::string ReadTargetState(TKwBigStream& s, bool& waiting, bool& noEvents)
{
    const int version = ReadStateVersion(s);
    std::string name = ReadStr(s);
    waiting = ReadByte(s) != 0;
    if (version >= 100) noEvents = ReadByte(s) != 0;
    return name;
}

std::string ComponentNameOf(TComponentHandle handle)
{
    return Bases ? Bases->ComponentName(handle) : std::string();
}

TComponentHandle ComponentHandleOf(const std::string& name)
{
    TRukoObject* obj = Bases && !name.empty() ? Bases->FindComponent(name) : nullptr;
    return obj ? obj->Handle : 0;
}

void ResetComponents()
{
    if (Bases) Bases->Reset();
}

TComponentList::~TComponentList()
{
    if (CurrentSysFuncs().Properties == &PropertyAccess) CurrentSysFuncs().Properties = nullptr;
    list_.Reset();
}

} // namespace ruko
