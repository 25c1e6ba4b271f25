/*
 * Each frame, works out which level button lies nearest the centre marker and, unless a drag is
 * on, eases the panel towards the offset that belongs to that button's index. Start has to run
 * first: it sizes the distance list and measures the button spacing, and Update returns early
 * while that list is empty.
 */
#include "menus/SwipeController.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"

namespace fr {

FR_COMPONENT(SwipeController, t) {
    t.Field("scrollPanel", &SwipeController::scrollPanel);
    t.Field("centerToCompare", &SwipeController::centerToCompare);
    t.Field("levelButtons", &SwipeController::levelButtons);
    t.Field("distanes", &SwipeController::distanes);
    t.Field("dragging", &SwipeController::dragging);
    t.Field("btnDistane", &SwipeController::btnDistane);
    t.Field("minButtonDist", &SwipeController::minButtonDist);
}

namespace {
RectTransform* RectOf(const Handle<Button>& b) {
    const Button* p = b.get();
    return p ? p->GetComponent<RectTransform>() : nullptr;
}
} // namespace

void SwipeController::Start() {
    minButtonDist = 0;
    distanes.assign(levelButtons.size(), 0.0f);
    RectTransform* b0 = levelButtons.size() >= 2 ? RectOf(levelButtons[0]) : nullptr;
    RectTransform* b1 = levelButtons.size() >= 2 ? RectOf(levelButtons[1]) : nullptr;
    // The spacing is cut to a whole number, so buttons at 0 and 350.5 give 350; with fewer than
    // two usable buttons it is 0 and the glide target is 0.
    btnDistane = b0 && b1 ? int(std::fabs(b1->anchoredPosition.x - b0->anchoredPosition.x)) : 0;
}

int SwipeController::NearestButton(const std::vector<float>& distances, float smallest, int previous) {
    int found = previous;
    for (size_t i = 0; i < distances.size(); ++i)
        if (distances[i] == smallest) found = int(i);
    return found;
}

void SwipeController::Update() {
    RectTransform* centre = centerToCompare.get();
    if (!centre || distanes.empty()) return;
    const float cx = centre->rect().center().x;
    for (size_t i = 0; i < levelButtons.size() && i < distanes.size(); ++i)
        if (RectTransform* r = RectOf(levelButtons[i])) distanes[i] = std::fabs(cx - r->rect().center().x);
    float m = *std::min_element(distanes.begin(), distanes.end());
    if (engine().activeSceneName() == "Scene1") m = std::clamp(m, -500.0f, 0.0f);
    minButtonDist = NearestButton(distanes, m, minButtonDist);

    if (dragging) return;
    if (RectTransform* panel = scrollPanel.get()) {
        // With a spacing of 300, button 2 puts the target at -600.
        const float target = -float(btnDistane) * float(minButtonDist);
        // The cap stops a slow frame from overshooting: 0.2 s would give 2, while 0.016 s covers
        // 16% of the remaining way.
        const float t = std::min(1.0f, engine().time.deltaTime * kGlideRate);
        panel->anchoredPosition.x = Lerp(panel->anchoredPosition.x, target, t);
    }
}

} // namespace fr
