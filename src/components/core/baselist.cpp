/*
 * Keeps the component list's bookkeeping and drives each frame. Every registered object, the two
 * base windows included, gets a handle from a counter shared by all lists, and code that may
 * outlive an object looks it up again through the handle map rather than keeping the pointer. A
 * visual component made by CreateComponent is owned by its parent control and starts on the active
 * base window; a non-visual one is owned by ownedObjects_. Step runs idle events and component
 * steps and then destroys what was marked for deletion. Paint repaints each base window's dirty
 * rectangles and runs any transition, and TakeDirty then hands the rectangles on and clears them.
 */
#include "components/baselist.h"

#include "components/componentkind.h"

#include <algorithm>

namespace ruko {

TRukoBaseList* Bases = nullptr;

namespace {

// Handles start at 1 so that 0 can mean "none": Resolve never finds handle 0, and focused_ and
// Hover use 0 for nothing.
constexpr TComponentHandle FirstHandle = 1;
// Shared by every list, including the fresh one ReadFromStream builds, so handles moved over by
// TakeFrom never clash with ones this list hands out.
TComponentHandle NextHandle = FirstHandle;

} // namespace

// --- TRukoBase --------------------------------------------------------------------------------

TRukoBase::TRukoBase(TRukoBaseList* owner) : TRukoControl(owner)
{
    // 8x8 matches the list's starting width_ and height_; MakeBases sizes the surface again
    // through ResizeSurface.
    DrawSurface.SetSize(8, 8, 32);
}

void TRukoBase::ResizeSurface()
{
    // A zero or negative size still gives a surface at least 1x1; for example, Width 0 and Height
    // 480 give 1x480. The surface is cleared, old rectangles are dropped, and the whole window is
    // marked dirty so the next PaintBase redraws all of it.
    DrawSurface.SetSize(std::max(Width, 1), std::max(Height, 1), 32);
    DrawSurface.Fill(0);
    DirtyList.Clear();
    MarkAllDirty();
}

void TRukoBase::AddDirtyRect(const TRect& rect)
{
    // Clipped to the window. For example, (-10,-10,20,20) on a 640x480 window is stored as
    // (0,0,20,20), and a rectangle wholly outside is not stored at all.
    TRect r = IntersectRect(rect, TRect(0, 0, Width, Height));
    if (!r.IsEmpty()) DirtyList.Add(r);
}

TCustomDIBX& TRukoBase::GetDrawSurface()
{
    // Only the shown window, with no transition object and no transition kind set, paints straight
    // onto the list's screen surface. The back window, and any window during a flip, paints into
    // its own DrawSurface for the transition to combine.
    if (Owner && this == &Owner->GetActiveBase() && !Owner->Transition() && Owner->TransitionKind == 0)
        return Owner->Surface();
    return DrawSurface;
}

void TRukoBase::PaintBase()
{
    TCustomDIBX& surface = GetDrawSurface();
    // When nothing is painted the dirty list is kept as it is; TakeDirty is what clears it.
    if (!Visible || surface.IsEmpty()) return;
    TRect saved = surface.ClipRect;
    // Each paint takes a new number from lastPaintPass_ and keeps the outer one, so a nested paint
    // restores its caller's number on the way out, and PaintPass reads 0 outside any paint.
    uint64_t outerPass = 0;
    if (Owner) {
        outerPass = Owner->paintPass_;
        Owner->paintPass_ = ++Owner->lastPaintPass_;
    }
    // Each dirty rectangle is painted on its own with the clip set to it: first the background,
    // then the children.
    for (const TRect& r : DirtyList.Rects()) {
        surface.ClipRect = r;
        // A negative Color means no background fill, so children paint over whatever the surface
        // holds.
        if (Color >= 0) {
            TRect fill = GetDrawRect();
            TRect clip = GetClipRect();
            // An empty clip rectangle means the fill is not limited.
            if (!clip.IsEmpty()) fill = IntersectRect(fill, clip);
            surface.FillRect(fill, static_cast<uint32_t>(surface.ColorToPixel(Color)));
        }
        PaintChildren(surface);
    }
    surface.ClipRect = saved;
    if (Owner) Owner->paintPass_ = outerPass;
}

// --- TRukoBaseList ----------------------------------------------------------------------------

TRukoBaseList::TRukoBaseList(TEventQueue* events, TComponentHost* host)
    : host_(host ? host : &NoComponentHost())
{
    // Without a queue given, the list makes and owns one, and events_ points at it.
    if (!events) {
        ownEvents_ = std::make_unique<TLocalEventQueue>();
        events = ownEvents_.get();
    }
    events_ = events;
    surface_.SetSize(width_, height_, 32);
    MakeBases();
}

TRukoBaseList::~TRukoBaseList()
{
    DestroyEverything();
}

void TRukoBaseList::MakeBases()
{
    // The base windows are made directly rather than through CreateComponent, so they never enter
    // items_; they still get handles so Resolve finds them.
    base0_ = std::make_unique<TRukoBase>(this);
    base1_ = std::make_unique<TRukoBase>(this);
    base0_->Name = Base0Name;
    base1_->Name = Base1Name;
    for (TRukoBase* b : {base0_.get(), base1_.get()}) {
        b->Handle = NextHandle++;
        handles_[b->Handle] = b;
        b->Width = width_;
        b->Height = height_;
        b->ResizeSurface();
    }
}

void TRukoBaseList::DestroyEverything()
{
    // While destroying_ is set, Unregister returns at once, so objects dying here do not edit the
    // containers being cleared. The transition and the bases (with their children) go first, then
    // the owned objects, and only then the raw-pointer lists and the handle map.
    destroying_ = true;
    transition_.reset();
    base0_.reset();
    base1_.reset();
    ownedObjects_.clear();
    items_.clear();
    pendingDelete_.clear();
    handles_.clear();
    focused_ = 0;
    RightClickClosers.clear();
    destroying_ = false;
}

void TRukoBaseList::Register(TRukoObject* obj)
{
    // Each registration takes the next number; a handle is never handed out twice.
    obj->Handle = NextHandle++;
    handles_[obj->Handle] = obj;
    items_.push_back(obj);
    // Kept by handle; MouseDispatch resolves each one again before it uses it.
    if (obj->ClosesOnRightClick()) RightClickClosers.push_back(obj->Handle);
}

void TRukoBaseList::Unregister(TRukoObject* obj)
{
    if (destroying_) return;
    // Any object leaving may free its name, so the name hints are cleared.
    NamesFreed();
    if (obj->Handle) {
        // Events still queued for the object are dropped along with its handle.
        events_->RemovePending(obj->Handle);
        handles_.erase(obj->Handle);
        std::erase(RightClickClosers, obj->Handle);
        // When the focused object leaves, focus becomes none and a new choice is requested.
        if (focused_ == obj->Handle) {
            focused_ = 0;
            FocusRequest = true;
        }
    }
    std::erase(items_, obj);
    std::erase(pendingDelete_, obj);
}

TRukoObject* TRukoBaseList::Resolve(TComponentHandle handle) const
{
    // Handle 0 is never looked up and always answers null.
    auto it = handle ? handles_.find(handle) : handles_.end();
    return it == handles_.end() ? nullptr : it->second;
}

bool TRukoBaseList::Contains(const TRukoObject* obj) const
{
    // By address alone: the object asked about may be gone already.
    return obj && std::find(items_.begin(), items_.end(), obj) != items_.end();
}

std::string TRukoBaseList::ComponentName(TComponentHandle handle) const
{
    const TRukoObject* obj = Resolve(handle);
    return obj ? obj->Name : std::string();
}

TRukoObject* TRukoBaseList::CreateComponent(int code)
{
    TMakeComponent make = FindComponentKind(code);
    // A type code with no registered class gives null and registers nothing.
    if (!make) return nullptr;
    std::unique_ptr<TRukoObject> obj = make(*this);
    if (!obj) return nullptr;
    TRukoObject* raw = obj.get();
    // Named after the lowest free number, for example "object0" when no object carries that name.
    if (raw->WantsAutoName()) raw->Name = MakeUniqueName("object");
    Register(raw);
    // Ownership passes from obj to the control pointer and then to the active base window; obj is
    // released so the object has exactly one owner.
    if (TRukoControl* c = raw->AsControl()) {
        // A visual component always lies somewhere: on the active base window until moved.
        std::unique_ptr<TRukoControl> control(c);
        obj.release();
        GetActiveBase().InsertChild(std::move(control));
        // With nothing focused, a new focus choice is requested.
        if (!Focused()) FocusRequest = true;
    } else {
        ownedObjects_.push_back(std::move(obj));
    }
    return raw;
}

TRukoObject* TRukoBaseList::Adopt(std::unique_ptr<TRukoObject> obj)
{
    TRukoObject* raw = obj.get();
    raw->Owner = this;
    Register(raw);
    ownedObjects_.push_back(std::move(obj));
    return raw;
}

TRukoObject* TRukoBaseList::FindComponent(const std::string& name) const
{
    // Base0Name names whichever window is shown, not base0_, and SOH alone or Base1Name names the
    // back one. FindContainer, by contrast, maps each system name to its fixed window.
    if (name.empty() || name == Base0Name) return &const_cast<TRukoBaseList*>(this)->GetActiveBase();
    if (name == std::string(1, SOH) || name == Base1Name)
        return &const_cast<TRukoBaseList*>(this)->GetBackBase();
    for (TRukoObject* obj : items_)
        if (obj->Name == name && !IsPendingDelete(obj)) return obj;
    return nullptr;
}

TRukoControl* TRukoBaseList::FindContainer(const std::string& name) const
{
    auto* self = const_cast<TRukoBaseList*>(this);
    if (name.empty()) return &self->GetActiveBase();
    if (name == std::string(1, SOH)) return &self->GetBackBase();
    if (name == Base0Name) return base0_.get();
    if (name == Base1Name) return base1_.get();
    for (TRukoObject* obj : items_)
        if (obj->Name == name && !IsPendingDelete(obj))
            if (TRukoControl* c = obj->AsControl()) return c;
    return nullptr;
}

int TRukoBaseList::IndexOfName(const std::string& name) const
{
    if (name.empty()) return -1; // an empty name never collides
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->Name == name && !IsPendingDelete(items_[i])) return static_cast<int>(i);
    return -1;
}

std::string TRukoBaseList::MakeUniqueName(const std::string& prefix)
{
    // Every number below the hint was in use when it was set, and no name has been freed since
    // (NamesFreed clears the hints), so the search starts there: making many names stays linear
    // per name. The counter is 64-bit and cannot run out.
    int64_t& hint = nameHints_[prefix];
    // With hint 0, "object0" and "object1" taken, the loop tries both and returns "object2",
    // leaving the hint at 2. The next call starts from object2, which by then counts as taken if
    // the first name was given to an object.
    std::string candidate = prefix + std::to_string(hint);
    while (IndexOfName(candidate) >= 0)
        candidate = prefix + std::to_string(++hint);
    return candidate;
}

bool TRukoBaseList::IsPendingDelete(const TRukoObject* obj) const
{
    return std::find(pendingDelete_.begin(), pendingDelete_.end(), obj) != pendingDelete_.end();
}

void TRukoBaseList::MarkForDelete(TRukoObject* obj)
{
    // Base windows are never deleted, and an object marked twice is kept in the list only once.
    if (!obj || obj == base0_.get() || obj == base1_.get() || IsPendingDelete(obj)) return;
    pendingDelete_.push_back(obj);
    // The marked object's name stops counting in IndexOfName, so lower numbers may be free again.
    NamesFreed();
}

void TRukoBaseList::FreeComponent(TRukoObject* obj)
{
    // Checked by address, so a pointer to an object already gone, or to a base window, is ignored.
    if (!Contains(obj) || obj == base0_.get() || obj == base1_.get()) return;
    // A control belongs to its parent: detaching it and dropping the returned pointer destroys it
    // together with its children.
    if (TRukoControl* c = obj->AsControl()) {
        c->Invalidate();
        if (c->Parent) {
            std::unique_ptr<TRukoControl> owned = c->Parent->DetachChild(c);
            owned.reset();
        }
        return;
    }
    auto it = std::find_if(ownedObjects_.begin(), ownedObjects_.end(),
                           [&](const auto& p) { return p.get() == obj; });
    if (it != ownedObjects_.end()) {
        // The object is out of ownedObjects_ before its destructor runs.
        std::unique_ptr<TRukoObject> owned = std::move(*it);
        ownedObjects_.erase(it);
        owned.reset();
    }
}

void TRukoBaseList::SetSize(int32_t width, int32_t height)
{
    // A width of 0 becomes 1, and anything above MaxScreenSize becomes MaxScreenSize.
    width = std::clamp(width, 1, MaxScreenSize);
    height = std::clamp(height, 1, MaxScreenSize);
    // An unchanged size returns here, so the surfaces are not wiped for nothing.
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    surface_.SetSize(width, height, 32);
    // The screen is cleared, and each base window is resized, cleared and marked wholly dirty.
    surface_.Fill(0);
    for (TRukoBase* b : {base0_.get(), base1_.get()}) {
        b->Width = width;
        b->Height = height;
        b->ResizeSurface();
    }
}

void TRukoBaseList::SetColor(int32_t color)
{
    // Both windows take the color and are marked for a full repaint, so the back window matches
    // when it is flipped in.
    base0_->SetColor(color);
    base1_->SetColor(color);
    base0_->MarkAllDirty();
    base1_->MarkAllDirty();
}

void TRukoBaseList::SetSoundOn(bool on)
{
    // The host is called only when the setting actually changes.
    if (on == SoundOn) return;
    SoundOn = on;
    host_->SetMediaEnabled(on);
}

void TRukoBaseList::Step()
{
    base0_->Step();
    base1_->Step();
    // Objects destroyed on the way (with their children) are simply not found again; objects
    // created on the way are stepped from the next frame on.
    std::vector<TComponentHandle> order;
    order.reserve(items_.size());
    for (TRukoObject* obj : items_)
        order.push_back(obj->Handle);
    for (TComponentHandle h : order) {
        TRukoObject* o = Resolve(h);
        if (!o) continue;
        bool inCabinet = o->IsInCabinet();
        // The idle event is posted only when there is a handler, the object is outside a cabinet
        // and not disabled, and no such event is already queued, so at most one is pending per
        // object. A paused object still gets it.
        if (!o->OnIdle().empty() && !inCabinet && !o->IsDisabled() && events_->Find(h, PR_ONIDLE) < 0)
            events_->Post(h, o->OnIdle(), {}, PR_ONIDLE);
        if (o->IsPaused() || IsPendingDelete(o) || inCabinet) continue;
        // A non-zero result from Step destroys the object, but only if its handle still names that
        // same object.
        if (o->Step() != 0 && Resolve(h) == o) FreeComponent(o);
    }
    // Handles are gathered first, because FreeComponent changes pendingDelete_ through Unregister.
    // Objects already gone, for example with a parent, do not resolve and are skipped.
    std::vector<TComponentHandle> doomed;
    for (TRukoObject* obj : pendingDelete_)
        doomed.push_back(obj->Handle);
    for (TComponentHandle h : doomed)
        if (TRukoObject* o = Resolve(h)) FreeComponent(o);
    pendingDelete_.clear();
}

void TRukoBaseList::Paint()
{
    // Both windows are painted before the transition steps, so the transition combines up-to-date
    // surfaces; while it runs, its changed rectangle is the frame's dirty area.
    FrameDirtyRect = TRect();
    base0_->PaintBase();
    base1_->PaintBase();
    if (transition_) {
        transition_->Step();
        FrameDirtyRect = transition_->ChangedRect;
    }
}

std::vector<TRect> TRukoBaseList::TakeDirty()
{
    std::vector<TRect> dirty;
    // A transition's changed rectangle comes first. Without a transition the active window's
    // rectangles are used, and with a transition that changed nothing the result is empty. Both
    // lists are cleared either way, so the back window's rectangles are dropped.
    if (!FrameDirtyRect.IsEmpty())
        dirty.push_back(FrameDirtyRect);
    else if (!transition_)
        dirty = GetActiveBase().DirtyList.Rects();
    base0_->DirtyList.Clear();
    base1_->DirtyList.Clear();
    return dirty;
}

void TRukoBaseList::Reset()
{
    // The size and the mouse position survive the reset; the objects and the queued events do not.
    int32_t w = width_, h = height_;
    int32_t mx = base0_->MouseX, my = base0_->MouseY;
    DestroyEverything();
    events_->Replace({});
    ActiveBase = 0;
    TransitionKind = 0;
    FrameDirtyRect = TRect();
    FocusRequest = false;
    width_ = w;
    height_ = h;
    // The new base windows get new handles, never the old ones.
    MakeBases();
    for (TRukoBase* b : {base0_.get(), base1_.get()}) {
        b->MouseX = mx;
        b->MouseY = my;
    }
}

} // namespace ruko
