#pragma once
// The level selector's swiping panel: while the player does not drag it, it glides until the level
// button nearest to the centre marker sits at the centre (the higher index wins a tie).
#include <vector>

#include "platform/core/Component.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiEvents.h"

namespace fr {

class SwipeController : public Component, public IDragHandler {
  public:
    // settings
    Handle<RectTransform> scrollPanel;        ///< the panel holding the level buttons, moved horizontally
    Handle<RectTransform> centerToCompare;    ///< marker of the view's centre
    std::vector<Handle<Button>> levelButtons; ///< at least two, in order

    // state
    std::vector<float> distanes; ///< per button, horizontal distance to the centre marker (canvas units)
    bool dragging = false;
    int btnDistane = 0;    ///< spacing of neighbouring buttons, anchored units
    int minButtonDist = 0; ///< index of the button nearest to the centre

    static constexpr float kGlideRate = 10; ///< per second: share of the way covered each frame = dt x this

    void StartDrag() { dragging = true; }
    void EndDrag() { dragging = false; }
    /// The button index nearest to the centre from these distances (highest index on a tie);
    /// `previous` when none qualifies.
    static int NearestButton(const std::vector<float>& distances, float smallest, int previous);

    void OnBeginDrag(const PointerEventData&) override { StartDrag(); }
    void OnEndDrag(const PointerEventData&) override { EndDrag(); }

    void Start() override;
    void Update() override;
};

} // namespace fr
