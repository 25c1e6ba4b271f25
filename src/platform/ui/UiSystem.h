#pragma once
// The interface service: lays out every canvas, turns pointer input into widget events and draws
// the interface after the 3D scene. One per engine: engine.GetSystem<UiSystem>().
//
// Pointers: the mouse (kMousePointerId) and each touch finger (by its id) are tracked apart, so two
// widgets can be held at once. Input is queued and delivered at the start of the next frame
// (BeginFrame), to the topmost active, enabled graphic under the pointer; objects under an inactive
// parent neither draw nor get events. Headless (no GL), layout and events work the same.
#include <cstdint>
#include <memory>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/render/Draw2D.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiNavigation.h"

namespace fr {

class Button;
class Canvas;
class Graphic;
class ScrollRect;
class Selectable;

enum class PointerPhase { Down, Move, Up };
/// Where the event pump got a pointer event; SDL's mouse events made from touches are TouchMouse.
enum class PointerSource { Mouse, Touch, TouchMouse };

class UiSystem : public EngineSystem {
  public:
    explicit UiSystem(Engine& engine);
    ~UiSystem() override;
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    int order() const override { return 100; } ///< after the input pump, before the renderer
    void BeginFrame() override;
    void SceneUnloading() override;

    // ---- screen
    /// Pixels of the drawing surface: the override when set, else the renderer's.
    Vec2 screenSize() const;
    /// Lays out for a screen of this many pixels (tests, headless runs); (0, 0) follows the renderer.
    void SetScreenSize(Vec2 px) { screenOverride_ = px; }

    // ---- pointers (screen pixels, origin top-left, y down)
    float dragThreshold = 10; ///< pixels a pressed pointer moves before a drag begins

    void PointerDown(int64_t pointerId, Vec2 screenPx) { Queue(PointerPhase::Down, pointerId, screenPx); }
    void PointerMove(int64_t pointerId, Vec2 screenPx) { Queue(PointerPhase::Move, pointerId, screenPx); }
    void PointerUp(int64_t pointerId, Vec2 screenPx) { Queue(PointerPhase::Up, pointerId, screenPx); }
    /// For the event pump: mouse events use kMousePointerId; touch-made mouse events are dropped.
    void OnPointerEvent(PointerPhase phase, PointerSource source, int64_t pointerId, Vec2 screenPx);
    /// Press, release or click at the screen centre of the object named `name` (or a '/' path), as
    /// a pointer would: what lies on top there gets the events. False if there is no such object
    /// under a canvas.
    bool PointerDownOn(std::string_view name, int64_t pointerId = kMousePointerId);
    bool PointerUpOn(std::string_view name, int64_t pointerId = kMousePointerId);
    bool ClickOn(std::string_view name, int64_t pointerId = kMousePointerId);
    /// Delivers the queued pointer events now (BeginFrame does it every frame).
    void DispatchPending();
    bool IsPointerDown(int64_t pointerId) const;
    int pointersDown() const;

    // ---- layout and queries
    /// Recomputes every rect of every active canvas. What is laid out (the active widgets, their
    /// graphics, sliders and buttons) is gathered again only when the scene's shape changed; the
    /// rects, tints and focus targets are worked out each time.
    void Layout();
    /// The topmost widget with a pointer-taking graphic at a screen point (last layout); null if none.
    GameObject* Raycast(Vec2 screenPx) const;
    /// An object's rect on screen from its canvas down, active or not; false if not under a canvas.
    bool ScreenRectOf(const GameObject& obj, Rect2D& out) const;
    /// The canvas an object belongs to (nearest upwards), or null.
    static Canvas* CanvasOf(const GameObject& obj);
    /// An object by name for the input scripts: active ones with a rect first; a '/' path is
    /// looked up from a root.
    GameObject* FindWidget(std::string_view name) const;

    // ---- keys and controller (see UiNavigation.h)
    /// The button the keys and the controller act on, or null.
    Button* focusedButton() const { return navigation_.focused(); }
    Color focusRingColor{1.0f, 0.82f, 0.2f, 1}; ///< the ring drawn round the focused button
    float focusRingWidth = 4;                   ///< canvas units

    // ---- drawing
    /// This frame's quads, in drawing order (pixels).
    const std::vector<Quad2D>& BuildDrawList();
    const std::vector<Quad2D>& drawList() const { return quads_; }

    // ---- used by Canvas
    void AddCanvas(Canvas& c);
    void RemoveCanvas(Canvas& c);

  private:
    struct Node {
        GameObject* obj;
        Rect2D screen;
        bool clipped;
        Rect2D clip;
        float scale;
        uint32_t gBegin, gCount;
    };
    struct Pointer {
        int64_t id = 0;
        bool down = false;
        Vec2 position, pressPosition;
        Handle<GameObject> press, clickTarget, drag;
        bool dragging = false;
        bool eligibleForClick = false;
    };
    struct Event {
        PointerPhase phase;
        int64_t id;
        Vec2 pos;
    };

    /// A widget the layout visits, in drawing order, as gathered from the scene.
    struct Entry {
        GameObject* obj;
        Canvas* canvas;          ///< the canvas a root entry is laid out for, else null
        RectTransform* rt;       ///< its first rect, or null (it fills its parent)
        Selectable* sel;         ///< its first enabled selectable, or null
        Button* button;          ///< that selectable as a button, or null
        ScrollRect* scroll;      ///< its last enabled scroll view, or null
        uint32_t parent;         ///< the entry of its parent; kRoot for a canvas laid out from the screen
        uint32_t gBegin, gCount; ///< its enabled graphics in graphics_
        uint32_t vBegin, vCount; ///< its enabled sliders, scrollbars and toggles in visuals_
        uint64_t shape;          ///< the object's shape version when gathered
        bool scrollClip;         ///< the scroll view's clip when last placed
    };
    /// What a rect was last worked out from: while these and the parent's rect stay, so does it.
    struct RectInputs {
        Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    };
    static constexpr uint32_t kRoot = ~uint32_t(0);

    void Queue(PointerPhase phase, int64_t id, Vec2 pos) { events_.push_back({phase, id, pos}); }
    void Dispatch(bool laidOut);
    /// Gathers the entries of every active canvas and lays them out (the scene's shape changed).
    void Gather(Vec2 screen);
    /// The gathered entries still stand: nothing was destroyed, no canvas came or went, and no
    /// entry's object changed its shape.
    bool SameShape();
    /// Lays the gathered entries out again; false if an update on the way changed the scene's shape.
    bool Relayout(Vec2 screen);
    void Walk(GameObject& obj, uint32_t parent, float scale, float screenH, const UiRect& rootRect);
    /// Runs an entry's slider, scrollbar and toggle updates, as each frame's layout does.
    void UpdateVisuals(const Entry& e);
    /// Works out an entry's rect, tint, focus target and drawing node from its parent's; the rect
    /// only if it may have moved (`force`: the canvas's screen or scale changed).
    void Place(uint32_t index, float scale, float screenH, const UiRect& rootRect, bool force);
    /// Place's part for an entry that may have moved: its rect, screen rect, node and clip again.
    void Reposition(uint32_t index, float scale, float screenH, const UiRect& rootRect, const RectInputs& in);
    /// What a component is to the layout, found once per component type: the layout walks every
    /// widget's components each frame, and a failed dynamic_cast compares type names.
    enum class Kind : uint8_t {
        Unknown,
        Other,
        Rect,
        Graphic,
        Text,
        Slider,
        Scrollbar,
        Toggle,
        Selectable,
        Scroll
    };
    Kind KindOf(const Component& c);
    static void UpdateVisuals(Component& c, Kind kind);
    void Down(int64_t id, Vec2 pos);
    void Move(int64_t id, Vec2 pos);
    void Up(int64_t id, Vec2 pos);
    Pointer* FindPointer(int64_t id);
    PointerEventData MakeEvent(const Pointer& p, GameObject* hit, Vec2 delta) const;
    void Localise(PointerEventData& e, GameObject* receiver) const;
    template <typename I, typename F>
    void Execute(GameObject* target, PointerEventData e, F&& call);
    bool PointerAt(std::string_view name, Vec2& out) const;

    Engine& engine_;
    Vec2 screenOverride_{0, 0};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<Handle<Canvas>> canvases_;
    std::vector<std::pair<const std::type_info*, Kind>> kinds_;
    std::vector<Kind> kindByIndex_; ///< the same answers by registered type index (Unknown: not asked)
    std::vector<Node> nodes_;       ///< by entry
    std::vector<Entry> entries_;
    std::vector<std::pair<Component*, Kind>> visuals_;
    std::vector<UiRect> rects_;        ///< by entry: its rect in canvas units
    std::vector<RectInputs> inputs_;   ///< by entry: what its rect was worked out from
    std::vector<uint8_t> moved_;       ///< by entry: its rect or clip changed in this layout
    std::vector<uint8_t> kidsClipped_; ///< by entry: whether its children are clipped...
    std::vector<Rect2D> kidsClip_;     ///< ...and to what
    std::vector<uint8_t> canvasOn_;    ///< by canvas: laid out as a root when gathered
    uint64_t gatheredShapes_ = 0;      ///< the engine's shape changes the entries are known to hold at
    uint64_t gatheredDestructions_ = 0;
    bool canvasesChanged_ = true;
    Vec2 placedScreen_{0, 0};
    std::vector<Graphic*> graphics_;
    std::vector<std::pair<Graphic*, Color>> tints_;
    std::vector<ScrollRect*> scrolls_;
    std::vector<Pointer> pointers_;
    std::vector<Event> events_;
    std::vector<Handle<Component>> receiverScratch_; ///< handlers of the event being served
    std::vector<Quad2D> quads_;
    bool hasText_ = false;
    std::vector<NavTarget> navTargets_; ///< the last layout's navigable buttons, in scene order
    UiNavigation navigation_;
};

} // namespace fr
