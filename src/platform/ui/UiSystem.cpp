/*
 * Lays widgets out into flat arrays, sends pointer events to components and builds the quads to
 * draw. BeginFrame runs layout, dispatch and navigation in that order, and BuildDrawList lays out
 * once more before drawing. Layout keeps entries_ and the arrays parallel to it while the scene's
 * shape is unchanged, and otherwise gathers them anew. Parents precede their children there, so a
 * parent's rect is ready first, drawing goes forwards and Raycast goes backwards. Raycast sees the
 * last layout, which is why Dispatch renews it between events.
 */
#include "platform/ui/UiSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "platform/core/Log.h"
#include "platform/input/Input.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventTrigger.h"
#include "platform/ui/Font.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

namespace fr {

void LinkUiTypes(); // UiTypes.cpp: keeps the registrations of the widget types in every binary

namespace {

constexpr int kOverlayOrder = 100; ///< the interface draws over other 2D overlays
constexpr uint64_t kFaceKeepFrames = 600;

// The right and bottom edges are excluded, so two adjoining rects do not both claim a point and an
// empty rect contains none.
bool Contains(const Rect2D& r, Vec2 p) {
    return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

// Rects that do not meet give a zero size instead of a negative one, and Contains then rejects
// every point.
Rect2D Intersect(const Rect2D& a, const Rect2D& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

template <typename T>
bool SameBits(const T& a, const T& b) {
    static_assert(std::has_unique_object_representations_v<T> || std::is_trivially_copyable_v<T>);
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Flips y from bottom-left to top-left origin. At scale 2 on a 720-pixel screen, a rect at y 10
// with height 50 gets its top at 720 - 60 * 2 = 600 and a height of 100.
Rect2D ToScreen(const UiRect& r, float scale, float screenH) {
    return {r.x * scale, screenH - (r.y + r.h) * scale, r.w * scale, r.h * scale};
}

// An EventTrigger that does not handle drags is passed over, so that the search can go on to a
// parent such as a scroll view.
template <typename I>
bool Accepts(Component& c) {
    if constexpr (std::is_same_v<I, IDragHandler>)
        if (auto* t = dynamic_cast<EventTrigger*>(&c)) return t->handlesDrag();
    return true;
}

/// The nearest object from `from` upwards with an enabled component implementing I.
template <typename I>
GameObject* HandlerObject(GameObject* from) {
    for (Transform* t = from ? &from->transform() : nullptr; t; t = t->parent())
        for (auto& c : t->gameObject().components())
            if (dynamic_cast<I*>(c.get()) && c->isActiveAndEnabled() && Accepts<I>(*c))
                return &t->gameObject();
    return nullptr;
}

} // namespace

UiSystem::UiSystem(Engine& engine) : engine_(engine) {
    LinkUiTypes();
    events_.reserve(32); // a frame's presses and releases of every finger, without growing
    pointers_.reserve(16);
    receiverScratch_.reserve(8);
    kinds_.reserve(32);
    // The renderer may go before or after this system when the engine shuts down: the callback
    // checks that the interface is still there instead of being removed in the destructor.
    std::weak_ptr<bool> alive = alive_;
    engine.GetSystem<RenderSystem>().AddOverlay(
        [this, alive] {
            if (alive.expired()) return;
            RenderSystem& render = engine_.GetSystem<RenderSystem>();
            if (!render.window()) return; // no surface: nothing to draw (the layout ran in BeginFrame)
            BuildDrawList();
            if (!quads_.empty()) render.DrawQuads2D(quads_);
        },
        kOverlayOrder);
}

UiSystem::~UiSystem() = default;

// The override needs both sides positive to count. The fixed size lets layout work without a
// render system.
Vec2 UiSystem::screenSize() const {
    if (screenOverride_.x > 0 && screenOverride_.y > 0) return screenOverride_;
    if (auto* r = engine_.FindSystem<RenderSystem>()) return r->screenSize();
    return {1280, 720};
}

// Canvases with equal sorting orders draw in list order, so adding one again leaves it in its
// place.
void UiSystem::AddCanvas(Canvas& c) {
    for (auto& h : canvases_)
        if (h.get() == &c) return;
    canvases_.emplace_back(&c);
    canvasesChanged_ = true;
}

void UiSystem::RemoveCanvas(Canvas& c) {
    std::erase_if(canvases_, [&](const Handle<Canvas>& h) { return !h || h.get() == &c; });
    canvasesChanged_ = true;
}

void UiSystem::BeginFrame() {
    Layout(); // game code reads rects in its callbacks, with or without drawing
    // Read before Dispatch, which empties the queue.
    const bool pointers = !events_.empty();
    // The layout just made can serve the first event, hence true.
    Dispatch(true);
    if (InputSystem* input = engine_.FindSystem<InputSystem>()) {
        if (pointers) Layout(); // the handlers may have opened or closed panels
        navigation_.Update(navTargets_, *this, *input);
    }
}

// Drops the raw pointers into the scene, while canvases_ holds handles and may stay. Held pointers
// are forgotten without an OnPointerUp, and their later moves and releases find no pointer and do
// nothing. The flag makes the next Layout gather.
void UiSystem::SceneUnloading() {
    pointers_.clear();
    navTargets_.clear();
    navigation_.Clear();
    nodes_.clear();
    entries_.clear();
    visuals_.clear();
    canvasesChanged_ = true;
    graphics_.clear();
    tints_.clear();
    scrolls_.clear();
}

// ---- layout -------------------------------------------------------------------------------------

void UiSystem::Layout() {
    const size_t before = canvases_.size();
    // Empty handles must go before the sort, whose comparison dereferences them.
    std::erase_if(canvases_, [](const Handle<Canvas>& h) { return !h; });
    canvasesChanged_ |= canvases_.size() != before;
    // Later canvases of the same sorting order draw on top. Sorted only when an order changed: the
    // stable sort takes a buffer each time.
    auto byOrder = [](const Handle<Canvas>& a, const Handle<Canvas>& b) {
        return a->sortingOrder < b->sortingOrder;
    };
    if (!std::is_sorted(canvases_.begin(), canvases_.end(), byOrder)) {
        std::stable_sort(canvases_.begin(), canvases_.end(), byOrder);
        canvasesChanged_ = true;
    }
    const Vec2 screen = screenSize();
    // The heads-up display's widgets stay the same from one frame to the next: they are gathered
    // again only when the scene's shape under a canvas changed, and only the rects that may have
    // moved are worked out again, in the order a walk of the scene would take.
    if (!SameShape() || !Relayout(screen)) Gather(screen);
    // Scroll views follow their content's new rects; their scrollbars catch up on the next layout.
    for (ScrollRect* s : scrolls_) s->UpdateVisuals();
}

namespace {
bool LaidOutAsRoot(const Canvas& c) {
    if (!c.isActiveAndEnabled()) return false;
    const Transform* up = c.transform().parent();
    return !(up && UiSystem::CanvasOf(up->gameObject())); // a nested canvas is laid out with its parent
}
} // namespace

// The order of the tests matters: the destruction count is compared before the raw pointers in
// entries_ are followed. The entries' own versions are read only when the engine-wide counter has
// moved, so a frame without changes stays cheap.
bool UiSystem::SameShape() {
    if (canvasesChanged_ || engine_.destructions() != gatheredDestructions_) return false;
    // canvasOn_ was filled in list order by the last Gather. A changed list has already returned
    // above, so index i still means the same canvas.
    for (size_t i = 0; i < canvases_.size(); ++i)
        if (LaidOutAsRoot(*canvases_[i]) != (canvasOn_[i] != 0)) return false;
    const uint64_t shapes = engine_.shapeChanges();
    if (shapes == gatheredShapes_) return true;
    for (const Entry& e : entries_)
        if (e.obj->shapeVersion() != e.shape) return false;
    gatheredShapes_ = shapes; // the changes were elsewhere in the scene
    return true;
}

void UiSystem::Gather(Vec2 screen) {
    canvasesChanged_ = false;
    // Taken first: a toggle switching a graphic on the way makes the next layout gather again.
    gatheredShapes_ = engine_.shapeChanges();
    gatheredDestructions_ = engine_.destructions();
    entries_.clear();
    visuals_.clear();
    nodes_.clear();
    rects_.clear();
    inputs_.clear();
    moved_.clear();
    kidsClipped_.clear();
    kidsClip_.clear();
    canvasOn_.clear();
    graphics_.clear();
    tints_.clear();
    scrolls_.clear();
    navTargets_.clear();
    hasText_ = false;
    for (auto& h : canvases_) {
        Canvas* c = h.get();
        const bool on = LaidOutAsRoot(*c);
        canvasOn_.push_back(on ? 1 : 0);
        if (!on) continue;
        float scale = c->ScaleFor(screen);
        // The root rect is the whole screen in canvas units: 1280 x 720 at scale 2 gives 640 x
        // 360.
        UiRect root{0, 0, screen.x / scale, screen.y / scale};
        const size_t first = entries_.size();
        Walk(c->gameObject(), kRoot, scale, screen.y, root);
        // Walk adds nothing for an object it skips. Otherwise the entry at `first` is the canvas
        // object itself, from which Relayout later takes the scale.
        if (entries_.size() > first) entries_[first].canvas = c;
    }
    placedScreen_ = screen;
}

// Places the existing entries again without walking the scene. False means the graphic ranges are
// out of date and Gather must follow, which also clears the lists left half filled here.
bool UiSystem::Relayout(Vec2 screen) {
    tints_.clear();
    scrolls_.clear();
    navTargets_.clear();
    const bool newScreen = screen.x != placedScreen_.x || screen.y != placedScreen_.y;
    const uint64_t shapes = engine_.shapeChanges();
    // Set at a root entry and kept for those after it: Gather stores a canvas's subtree as one run
    // with the root first.
    float scale = 1;
    UiRect root;
    for (uint32_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        bool force = false;
        if (e.parent == kRoot) {
            scale = e.canvas->ScaleFor(screen);
            root = {0, 0, screen.x / scale, screen.y / scale};
            // A root's rect comes from the screen and not from its RectTransform, so Place could
            // not see this change by comparing inputs. The children follow through moved_.
            force = newScreen || scale != nodes_[i].scale;
        }
        if (e.vCount > 0) {
            // Runs before Place so that anchors written on child rects, which come later in the
            // array, take effect in this same pass.
            UpdateVisuals(e);
            if (engine_.shapeChanges() != shapes) return false; // a toggle switched a graphic
        }
        Place(i, scale, screen.y, root, force);
    }
    placedScreen_ = screen;
    return true;
}

void UiSystem::UpdateVisuals(Component& c, Kind kind) {
    switch (kind) {
    case Kind::Slider:
        static_cast<Slider&>(c).UpdateVisuals();
        break;
    case Kind::Scrollbar:
        static_cast<Scrollbar&>(c).UpdateVisuals();
        break;
    case Kind::Toggle:
        static_cast<Toggle&>(c).UpdateVisuals();
        break;
    default:
        break;
    }
}

void UiSystem::UpdateVisuals(const Entry& e) {
    for (uint32_t k = e.vBegin; k < e.vBegin + e.vCount; ++k)
        UpdateVisuals(*visuals_[k].first, visuals_[k].second);
}

void UiSystem::Walk(GameObject& obj, uint32_t parent, float scale, float screenH, const UiRect& rootRect) {
    // Cuts off the whole subtree, which then has no layout, takes no hits and is not drawn. The
    // own flag is enough, because the walk never gets below an inactive object.
    if (!obj.activeSelf() || obj.destroying()) return;
    Entry e{&obj,    nullptr,
            nullptr, nullptr,
            nullptr, nullptr,
            parent,  uint32_t(graphics_.size()),
            0,       uint32_t(visuals_.size()),
            0,       obj.shapeVersion(),
            false};
    for (auto& up : obj.components()) {
        Component* c = up.get();
        const Kind kind = KindOf(*c);
        if (kind == Kind::Rect && !e.rt) {
            e.rt = static_cast<RectTransform*>(c);
            continue;
        }
        if (kind == Kind::Graphic || kind == Kind::Text) {
            auto* g = static_cast<Graphic*>(c);
            // Disabled graphics stay out of the list, so switching one on has to count as a shape
            // change before it can appear.
            if (g->enabled()) {
                graphics_.push_back(g);
                hasText_ |= kind == Kind::Text;
            }
            continue;
        }
        if (!c->enabled()) continue;
        if (kind == Kind::Slider || kind == Kind::Scrollbar || kind == Kind::Toggle) {
            visuals_.push_back({c, kind});
            // The children are walked after this, so they are placed with the anchors set here.
            UpdateVisuals(*c, kind);
        }
        if (kind == Kind::Scroll) e.scroll = static_cast<ScrollRect*>(c);
        // The first enabled selectable on the object is the one that decides the tint and the
        // navigation target.
        if (!e.sel && (kind == Kind::Slider || kind == Kind::Scrollbar || kind == Kind::Toggle ||
                       kind == Kind::Selectable))
            e.sel = static_cast<Selectable*>(c);
    }
    // The children have not been walked yet, so both ranges hold this object's components alone
    // and are contiguous.
    e.gCount = uint32_t(graphics_.size()) - e.gBegin;
    e.vCount = uint32_t(visuals_.size()) - e.vBegin;
    e.button = e.sel ? ComponentCast<Button>(e.sel) : nullptr;
    const auto index = uint32_t(entries_.size());
    // These arrays share one index with entries_. Another one added here must also be cleared in
    // Gather.
    entries_.push_back(e);
    nodes_.emplace_back();
    rects_.emplace_back();
    inputs_.emplace_back();
    moved_.push_back(0);
    kidsClipped_.push_back(0);
    kidsClip_.emplace_back();
    // Forced, because inputs_ holds no earlier values for a new entry to be compared with.
    Place(index, scale, screenH, rootRect, true);
    const auto& kids = obj.transform().children();
    // The parent is passed as an index because entries_ may reallocate as it grows.
    for (size_t i = 0; i < kids.size(); ++i) Walk(kids[i]->gameObject(), index, scale, screenH, rootRect);
}

// A rect worked out again (kept out of Place, which runs for every widget every frame and mostly
// finds nothing moved).
void UiSystem::Reposition(uint32_t index, float scale, float screenH, const UiRect& rootRect,
                          const RectInputs& in) {
    Entry& e = entries_[index];
    RectTransform* rt = e.rt;
    bool clipped = false;
    Rect2D clip{};
    UiRect r = rootRect;
    // A root takes the root rect and starts unclipped. Any other object without a RectTransform
    // passes its parent's rect on unchanged.
    if (e.parent != kRoot) {
        const UiRect& parent = rects_[e.parent];
        clipped = kidsClipped_[e.parent] != 0;
        clip = kidsClip_[e.parent];
        r = rt ? rt->ComputeRect(parent) : parent;
    }
    const Rect2D sr = ToScreen(r, scale, screenH);
    if (rt) {
        rt->rect_ = r;
        rt->screenRect_ = sr;
        inputs_[index] = in;
    }
    // Stored before the object's own scroll clip is added below: a view's own graphics are cut by
    // outer views only, its children by this one as well.
    nodes_[index] = {e.obj, sr, clipped, clip, scale, e.gBegin, e.gCount};
    // A second copy beside rt->rect_, by which Place notices that something else has written the
    // rect.
    rects_[index] = r;
    if (e.scroll && e.scroll->clip) {
        // Nested views narrow each other: a view over x 0 to 100 inside a clip of 50 to 200 leaves
        // its children 50 to 100.
        clip = clipped ? Intersect(clip, sr) : sr;
        clipped = true;
    }
    kidsClipped_[index] = clipped ? 1 : 0;
    kidsClip_[index] = clip;
    // Remembered so that Place repositions the view when `clip` is switched.
    e.scrollClip = e.scroll && e.scroll->clip;
}

void UiSystem::Place(uint32_t index, float scale, float screenH, const UiRect& rootRect, bool force) {
    Entry& e = entries_[index];
    // A reference, so the navigation rect below uses what Reposition has just written.
    const Node& n = nodes_[index];
    RectTransform* rt = e.rt;
    // A parent that moved takes its children along even if their own inputs are unchanged. Its
    // flag already belongs to this pass, as it has the lower index.
    bool moved =
        force || (e.parent != kRoot && moved_[e.parent]) || (e.scroll && e.scroll->clip != e.scrollClip);
    RectInputs in;
    if (rt) {
        in = {rt->anchorMin, rt->anchorMax, rt->pivot, rt->anchoredPosition, rt->sizeDelta};
        // Compared bit for bit (a NaN stays what it was; -0 and 0 are worked out again). A scroll
        // view moves its content's rect at once, ahead of the layout.
        moved = moved || !SameBits(in, inputs_[index]) || !SameBits(rt->rect_, rects_[index]);
    }
    if (moved) Reposition(index, scale, screenH, rootRect, in);
    moved_[index] = moved ? 1 : 0;
    // Collected on every layout, moved or not, because tint and interactability can change while
    // the rects stay put.
    if (e.sel)
        if (Graphic* g = e.sel->tintedGraphic()) tints_.push_back({g, e.sel->currentTint()});
    // Cut to the visible part, so navigation tests the centre of what can be seen. A button
    // scrolled fully out of view gets an empty rect, which Reachable rejects.
    if (Button* b = e.button; b && b->navigable && b->interactable)
        navTargets_.push_back({b, n.clipped ? Intersect(n.screen, n.clip) : n.screen});
    if (e.scroll) scrolls_.push_back(e.scroll);
}

// The chain of casts runs when a type is first met. After that a registered type is found by its
// index, and one with index 0 by its type_info in kinds_.
UiSystem::Kind UiSystem::KindOf(const Component& c) {
    const uint32_t index = c.typeIndex();
    if (index < kindByIndex_.size() && kindByIndex_[index] != Kind::Unknown) return kindByIndex_[index];
    const std::type_info* type = &typeid(c);
    for (const auto& [t, kind] : kinds_)
        if (t == type) return kind;
    const Component* p = &c;
    Kind kind = Kind::Other;
    // Derived types are tested before their bases: Text before Graphic, and Slider, Scrollbar and
    // Toggle before Selectable. The other way round they would be taken for the base.
    if (dynamic_cast<const RectTransform*>(p))
        kind = Kind::Rect;
    else if (dynamic_cast<const Text*>(p))
        kind = Kind::Text;
    else if (dynamic_cast<const Graphic*>(p))
        kind = Kind::Graphic;
    else if (dynamic_cast<const Slider*>(p))
        kind = Kind::Slider;
    else if (dynamic_cast<const Scrollbar*>(p))
        kind = Kind::Scrollbar;
    else if (dynamic_cast<const Toggle*>(p))
        kind = Kind::Toggle;
    else if (dynamic_cast<const Selectable*>(p))
        kind = Kind::Selectable;
    else if (dynamic_cast<const ScrollRect*>(p))
        kind = Kind::Scroll;
    kinds_.emplace_back(type, kind);
    if (index > 0) { // a registered type: looked up by its index from now on
        if (index >= kindByIndex_.size()) kindByIndex_.resize(index + 16, Kind::Unknown);
        kindByIndex_[index] = kind;
    }
    return kind;
}

// Goes backwards through the drawing order, so the first match is the topmost. An object whose
// graphics all refuse pointers lets the point through to what lies behind it.
GameObject* UiSystem::Raycast(Vec2 p) const {
    for (size_t i = nodes_.size(); i-- > 0;) {
        const Node& n = nodes_[i];
        // Whether a graphic takes pointers is read as it is now: it may change without a new layout.
        if (n.gCount == 0 || !Contains(n.screen, p) || (n.clipped && !Contains(n.clip, p))) continue;
        for (uint32_t g = n.gBegin; g < n.gBegin + n.gCount; ++g)
            if (graphics_[g]->raycastTarget) return n.obj;
    }
    return nullptr;
}

Canvas* UiSystem::CanvasOf(const GameObject& obj) {
    for (const Transform* t = &obj.transform(); t; t = t->parent())
        if (Canvas* c = t->gameObject().GetComponent<Canvas>()) return c;
    return nullptr;
}

namespace {
// The rect of `t` in canvas units: each parent's rect below the canvas object `top` applied first.
UiRect RectBelow(const Transform& t, const Transform& top, const UiRect& canvasRect) {
    // Ends the recursion, so `top` must be `t` or one of its ancestors.
    if (&t == &top) return canvasRect;
    const UiRect parent = RectBelow(*t.parent(), top, canvasRect);
    const RectTransform* rt = t.gameObject().GetComponent<RectTransform>();
    return rt ? rt->ComputeRect(parent) : parent;
}
} // namespace

// Works the rect out from the anchors up to the nearest canvas instead of reading the last layout,
// so it also answers for widgets that are hidden or not laid out yet.
bool UiSystem::ScreenRectOf(const GameObject& obj, Rect2D& out) const {
    const Canvas* canvas = nullptr;
    const Transform* top = &obj.transform();
    for (; top; top = top->parent())
        if ((canvas = top->gameObject().GetComponent<Canvas>())) break;
    if (!canvas) return false;
    Vec2 screen = screenSize();
    float scale = canvas->ScaleFor(screen);
    const UiRect r = RectBelow(obj.transform(), *top, UiRect{0, 0, screen.x / scale, screen.y / scale});
    out = ToScreen(r, scale, screen.y);
    return true;
}

// A name with a slash goes to Engine::Find. Among objects sharing a plain name, being active
// counts 2 and having a RectTransform 1, so an active object without one beats a hidden widget,
// and the first found wins a tie.
GameObject* UiSystem::FindWidget(std::string_view name) const {
    if (name.find('/') != std::string_view::npos) return engine_.Find(name);
    GameObject* best = nullptr;
    int bestRank = -1;
    for (GameObject* o : engine_.objects()) {
        if (o->name != name || o->destroying()) continue;
        int rank = (o->activeInHierarchy() ? 2 : 0) + (o->GetComponent<RectTransform>() ? 1 : 0);
        if (rank > bestRank) {
            best = o;
            bestRank = rank;
        }
    }
    return best;
}

// ---- pointers -----------------------------------------------------------------------------------

void UiSystem::OnPointerEvent(PointerPhase phase, PointerSource source, int64_t pointerId, Vec2 screenPx) {
    if (source == PointerSource::TouchMouse) return; // the finger arrives as a touch too
    // Mouse events share one pointer whatever id the caller passed.
    if (source == PointerSource::Mouse) pointerId = kMousePointerId;
    Queue(phase, pointerId, screenPx);
}

bool UiSystem::PointerAt(std::string_view name, Vec2& out) const {
    GameObject* o = FindWidget(name);
    Rect2D r;
    if (!o || !ScreenRectOf(*o, r)) {
        LogWarning("ui", "no widget named '" + std::string(name) + "' under a canvas");
        return false;
    }
    out = {r.x + r.w * 0.5f, r.y + r.h * 0.5f};
    return true;
}

// The name serves only to find a point: PointerDown gets the widget's centre and not the widget
// itself.
bool UiSystem::PointerDownOn(std::string_view name, int64_t pointerId) {
    Vec2 p;
    if (!PointerAt(name, p)) return false;
    PointerDown(pointerId, p);
    return true;
}

bool UiSystem::PointerUpOn(std::string_view name, int64_t pointerId) {
    Vec2 p;
    if (!PointerAt(name, p)) return false;
    PointerUp(pointerId, p);
    return true;
}

// The centre is worked out once, so press and release share one point even if the press moves the
// widget.
bool UiSystem::ClickOn(std::string_view name, int64_t pointerId) {
    Vec2 p;
    if (!PointerAt(name, p)) return false;
    PointerDown(pointerId, p);
    PointerUp(pointerId, p);
    return true;
}

void UiSystem::DispatchPending() { Dispatch(false); }

void UiSystem::Dispatch(bool laidOut) {
    // Handlers may queue more events; they are served in the same pass.
    for (size_t i = 0; i < events_.size(); ++i) {
        // A copy, because a handler that queues another event may make events_ reallocate.
        Event e = events_[i];
        if (i > 0 || !laidOut) Layout(); // the previous event's handlers may have opened or closed panels
        switch (e.phase) {
        case PointerPhase::Down:
            Down(e.id, e.pos);
            break;
        case PointerPhase::Move:
            Move(e.id, e.pos);
            break;
        case PointerPhase::Up:
            Up(e.id, e.pos);
            break;
        }
    }
    events_.clear();
}

bool UiSystem::IsPointerDown(int64_t pointerId) const {
    for (auto& p : pointers_)
        if (p.id == pointerId) return p.down;
    return false;
}

int UiSystem::pointersDown() const {
    return int(std::count_if(pointers_.begin(), pointers_.end(), [](const Pointer& p) { return p.down; }));
}

UiSystem::Pointer* UiSystem::FindPointer(int64_t id) {
    for (auto& p : pointers_)
        if (p.id == id) return &p;
    return nullptr;
}

// At scale 2 on a 720-pixel screen, a pointer at y 100 is at canvas y (720 - 100) / 2 = 310.
// Without a canvas the scale is 1, but y is still flipped.
void UiSystem::Localise(PointerEventData& e, GameObject* receiver) const {
    Canvas* c = receiver ? CanvasOf(*receiver) : nullptr;
    Vec2 screen = screenSize();
    e.scaleFactor = c ? c->ScaleFor(screen) : 1.0f;
    e.canvasPosition = {e.position.x / e.scaleFactor, (screen.y - e.position.y) / e.scaleFactor};
    e.canvasDelta = {e.delta.x / e.scaleFactor, -e.delta.y / e.scaleFactor};
}

// Leaves the canvas fields at their defaults. Execute fills them for each target, since the
// targets of one pointer may sit under different canvases.
PointerEventData UiSystem::MakeEvent(const Pointer& p, GameObject* hit, Vec2 delta) const {
    PointerEventData e;
    e.pointerId = p.id;
    e.position = p.position;
    e.delta = delta;
    e.pressPosition = p.pressPosition;
    e.hit = hit;
    e.press = p.press;
    e.dragging = p.dragging;
    return e;
}

// The event is taken by value, so localising it for this target does not alter the caller's copy.
template <typename I, typename F>
void UiSystem::Execute(GameObject* target, PointerEventData e, F&& call) {
    if (!target) return;
    Localise(e, target);
    // Collected first: a handler may add or remove components. The list is borrowed from the
    // system, so an event allocates nothing once it has grown (a handler's own events get a new one).
    std::vector<Handle<Component>> receivers;
    receivers.swap(receiverScratch_);
    receivers.clear();
    for (auto& c : target->components())
        if (dynamic_cast<I*>(c.get()) && Accepts<I>(*c)) receivers.emplace_back(c.get());
    // Checked again just before the call, since an earlier receiver may have destroyed or disabled
    // this one.
    for (auto& h : receivers)
        if (Component* c = h.get(); c && c->isActiveAndEnabled()) call(*dynamic_cast<I*>(c), e);
    receivers.clear();
    // Keeps the larger buffer: an event sent from within a handler may have left its own here
    // meanwhile.
    if (receivers.capacity() > receiverScratch_.capacity()) receiverScratch_.swap(receivers);
}

void UiSystem::Down(int64_t id, Vec2 pos) {
    navigation_.PointerPressed();
    if (InputSystem* input = engine_.FindSystem<InputSystem>())
        input->NoteDevice(id == kMousePointerId ? InputDevice::Mouse : InputDevice::Touch);
    if (Pointer* old = FindPointer(id); old && old->down) Up(id, old->position); // a release we never saw
    std::erase_if(pointers_, [id](const Pointer& p) { return p.id == id; });
    GameObject* hit = Raycast(pos);
    Pointer p;
    p.id = id;
    p.down = true;
    p.position = p.pressPosition = pos;
    // The three targets are looked up separately from one hit, so a button can take the press
    // while a scroll view above it in the hierarchy gets the drag.
    GameObject* downObj = HandlerObject<IPointerDownHandler>(hit);
    GameObject* clickObj = HandlerObject<IPointerClickHandler>(hit);
    // An object that takes only clicks still counts as the pressed one, so a drag begun by another
    // object can end its press.
    p.press = downObj ? downObj : clickObj;
    p.clickTarget = clickObj;
    p.eligibleForClick = true;
    p.drag = HandlerObject<IDragHandler>(hit);
    // Stored before the handler runs, so the pointer already counts as down inside it. The local
    // copy stays valid if the handler changes pointers_.
    pointers_.push_back(p);
    Execute<IPointerDownHandler>(
        downObj, MakeEvent(p, hit, {}),
        [](IPointerDownHandler& h, const PointerEventData& e) { h.OnPointerDown(e); });
}

void UiSystem::Move(int64_t id, Vec2 pos) {
    Pointer* p = FindPointer(id);
    if (!p || !p->down) return; // hovering sends nothing
    Vec2 delta = pos - p->position;
    p->position = pos;
    GameObject* drag = p->drag.get();
    if (!drag) return;
    if (!p->dragging) {
        // One handler that wants no threshold is enough to start the drag at once for the whole
        // object.
        bool threshold = true;
        for (auto& c : drag->components())
            if (auto* d = dynamic_cast<IDragHandler*>(c.get());
                d && c->isActiveAndEnabled() && Accepts<IDragHandler>(*c))
                threshold = threshold && d->UsesDragThreshold();
        Vec2 moved = pos - p->pressPosition;
        // Even without a threshold, an event that did not move the pointer starts no drag.
        bool start = threshold ? moved.magnitude() >= dragThreshold : (delta.x != 0 || delta.y != 0);
        if (!start) return;
        p->dragging = true;
        GameObject* hit = Raycast(pos);
        // When one object has both press and drag, as a slider does, it keeps its press until the
        // release.
        if (GameObject* press = p->press.get(); press && press != drag) {
            // Another object takes the gesture over (a scroll view under a button): the press ends.
            Execute<IPointerUpHandler>(
                press, MakeEvent(*p, hit, delta),
                [](IPointerUpHandler& h, const PointerEventData& e) { h.OnPointerUp(e); });
            // The handler may have changed pointers_, for instance by unloading the scene, so the
            // old address can no longer be used.
            p = FindPointer(id);
            if (!p) return;
            // The release was delivered just now; with the press cleared, Up does not send it
            // twice.
            p->press.reset();
            p->eligibleForClick = false;
        }
        Execute<IDragHandler>(drag, MakeEvent(*p, hit, delta),
                              [](IDragHandler& h, const PointerEventData& e) { h.OnBeginDrag(e); });
        p = FindPointer(id);
        if (!p) return;
    }
    // The move that begins a drag also arrives here, with the same delta. The target is read from
    // its handle again because OnBeginDrag may have destroyed it, and Execute ignores null.
    Execute<IDragHandler>(p->drag.get(), MakeEvent(*p, Raycast(pos), delta),
                          [](IDragHandler& h, const PointerEventData& e) { h.OnDrag(e); });
}

// Sends the release first, then the click, then the end of the drag.
void UiSystem::Up(int64_t id, Vec2 pos) {
    Pointer* p = FindPointer(id);
    if (!p || !p->down) return;
    // A release away from the last known point counts as a move first, so a drag reaches its final
    // position and a quick flick can still pass the threshold.
    if (pos.x != p->position.x || pos.y != p->position.y) {
        Move(id, pos);
        Layout();
        p = FindPointer(id);
        if (!p) return;
    }
    // Copied and then removed before any handler runs, so the pointer no longer counts as down
    // inside them and changes to pointers_ do not matter here.
    Pointer done = *p;
    std::erase_if(pointers_, [id](const Pointer& q) { return q.id == id; });
    done.down = false;
    GameObject* hit = Raycast(pos);
    PointerEventData e = MakeEvent(done, hit, {});
    Execute<IPointerUpHandler>(done.press.get(), e,
                               [](IPointerUpHandler& h, const PointerEventData& ev) { h.OnPointerUp(ev); });
    GameObject* clickNow = HandlerObject<IPointerClickHandler>(hit);
    // Pressing one button and releasing over another gives the first its OnPointerUp and neither a
    // click.
    if (done.eligibleForClick && clickNow && done.clickTarget.get() == clickNow)
        Execute<IPointerClickHandler>(
            clickNow, e, [](IPointerClickHandler& h, const PointerEventData& ev) { h.OnPointerClick(ev); });
    if (done.dragging)
        Execute<IDragHandler>(done.drag.get(), e,
                              [](IDragHandler& h, const PointerEventData& ev) { h.OnEndDrag(ev); });
}

// ---- drawing ------------------------------------------------------------------------------------

const std::vector<Quad2D>& UiSystem::BuildDrawList() {
    // Game code may have moved or switched widgets since BeginFrame.
    Layout();
    quads_.clear();
    if (hasText_) {
        auto frame = uint64_t(std::max<int64_t>(0, engine_.time.frameCount));
        Font::Default().SetFrame(frame);
        // Runs every 600 frames; at frame 1200 Trim gets 600. Frame 0 divides evenly too, and the
        // second test keeps the unsigned subtraction from being reached there.
        if (frame % kFaceKeepFrames == 0 && frame >= kFaceKeepFrames)
            Font::Default().Trim(frame - kFaceKeepFrames);
    }
    UiDrawContext ctx;
    ctx.out = &quads_;
    for (const Node& n : nodes_) {
        ctx.rect = n.screen;
        ctx.clipped = n.clipped;
        ctx.clip = n.clip;
        ctx.scaleFactor = n.scale;
        for (uint32_t i = n.gBegin; i < n.gBegin + n.gCount; ++i) {
            Graphic* g = graphics_[i];
            ctx.tint = Color::white();
            // If several selectables tint the same graphic, the last in layout order wins. A
            // graphic without one keeps white, which leaves a multiplied colour as it is.
            for (auto& [tg, tint] : tints_)
                if (tg == g) ctx.tint = tint;
            g->Emit(ctx);
        }
        if (Button* f = navigation_.focused(); f && &f->gameObject() == n.obj) {
            // A ring just outside the button, drawn with it so what lies above still covers it.
            const float w = focusRingWidth * n.scale;
            const Rect2D& r = n.screen;
            // The top and bottom strips take the corners and the side strips only the button's
            // height, so nothing overlaps and a translucent ring colour stays even.
            const Rect2D sides[] = {{r.x - w, r.y - w, r.w + 2 * w, w},
                                    {r.x - w, r.y + r.h, r.w + 2 * w, w},
                                    {r.x - w, r.y, w, r.h},
                                    {r.x + r.w, r.y, w, r.h}};
            for (const Rect2D& side : sides) {
                Quad2D q;
                q.rect = side;
                q.color = focusRingColor;
                // The ring is cut by the same clip as the button, so it does not spill out of a
                // scroll view.
                q.clipped = n.clipped;
                q.clip = n.clip;
                quads_.push_back(q);
            }
        }
    }
    return quads_;
}

} // namespace fr
