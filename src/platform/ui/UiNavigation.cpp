/*
 * Moves one focus among the buttons a pointer could hit, and presses the focused one. Update
 * filters the targets by raycast, drops a focus no longer among them, and then gives, moves or
 * presses the focus. It needs a current layout, since the target rects and Raycast both come from
 * it.
 */
#include "platform/ui/UiNavigation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/input/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/UiSystem.h"

namespace fr {

namespace {

Vec2 Centre(const Rect2D& r) { return {r.x + r.w * 0.5f, r.y + r.h * 0.5f}; }

/// What a pointer at the button's centre would press is the button (or something inside it).
bool Reachable(const NavTarget& t, const UiSystem& ui) {
    if (t.rect.w <= 0 || t.rect.h <= 0) return false;
    GameObject* hit = ui.Raycast(Centre(t.rect));
    // The hit may be a label inside the button, so the search climbs its parents.
    for (Transform* up = hit ? &hit->transform() : nullptr; up; up = up->parent())
        if (&up->gameObject() == &t.button->gameObject()) return true;
    return false;
}

} // namespace

Button* UiNavigation::focused() const { return focused_.get(); }

void UiNavigation::Clear() { focused_.reset(); }

void UiNavigation::PointerPressed() {
    focused_.reset();
    pointed_ = true;
}

// `from` must be a valid index. For dir {1, 0}, a rect 100 to the right costs 100, while one 60
// right and 30 down costs 60 + 2 * 30 = 120 and loses. On equal costs the earlier index stays.
int UiNavigation::Nearest(const std::vector<Rect2D>& rects, int from, Vec2 dir) {
    const Vec2 c = Centre(rects[size_t(from)]);
    int best = -1;
    float bestCost = std::numeric_limits<float>::max();
    for (int i = 0; i < int(rects.size()); ++i) {
        if (i == from) continue;
        Vec2 d = Centre(rects[size_t(i)]) - c;
        float along = d.x * dir.x + d.y * dir.y;
        if (along < 1) continue; // not that way (a pixel of slack for rounding)
        float aside = std::fabs(d.x * dir.y - d.y * dir.x);
        float cost = along + 2 * aside; // a button in line beats a nearer one off to the side
        if (cost < bestCost) {
            bestCost = cost;
            best = i;
        }
    }
    return best;
}

void UiNavigation::Update(const std::vector<NavTarget>& targets, const UiSystem& ui,
                          const InputSystem& input) {
    std::vector<NavTarget>& reach = reach_;
    reach.clear();
    for (const NavTarget& t : targets)
        if (Reachable(t, ui)) reach.push_back(t);
    int at = -1;
    for (int i = 0; i < int(reach.size()); ++i)
        if (reach[size_t(i)].button == focused_.get()) at = i;
    if (at < 0) focused_.reset(); // gone, hidden or covered by a panel
    const InputDevice device = input.lastDevice();
    // Until this happens the last device may still read as the keyboard, and the focus would come
    // straight back after a pointer press.
    if (device == InputDevice::Mouse || device == InputDevice::Touch) pointed_ = false; // caught up
    const bool keyPlayer =
        !pointed_ && (device == InputDevice::Keyboard || device == InputDevice::Controller);
    // Comes after the focus and pointed_ are settled, so both stay right while no button is
    // reachable.
    if (reach.empty()) return;

    using B = ControllerButton;
    auto key = [&](Key k) { return input.GetKeyDown(k); };
    auto pad = [&](B b) { return input.GetControllerButtonDown(b); };
    Vec2 dir{0, 0};
    // A later test overwrites an earlier one, so the direction is never diagonal: right pressed
    // together with up moves right.
    if (key(Key::UpArrow) || pad(B::DpadUp)) dir = {0, -1};
    if (key(Key::DownArrow) || pad(B::DpadDown)) dir = {0, 1};
    if (key(Key::LeftArrow) || pad(B::DpadLeft)) dir = {-1, 0};
    if (key(Key::RightArrow) || pad(B::DpadRight)) dir = {1, 0};
    const bool tab = key(Key::Tab);
    const bool back = input.GetKey(Key::LeftShift) || input.GetKey(Key::RightShift);
    const bool alt = input.GetKey(Key::LeftAlt) || input.GetKey(Key::RightAlt); // Alt+Enter: fullscreen
    const bool press = (!alt && (key(Key::Return) || key(Key::KeypadEnter))) || key(Key::Space) || pad(B::A);

    if (at < 0) {
        // A keyboard or controller player sees where they are before anything moves or is pressed.
        if (keyPlayer) focused_ = reach.front().button;
        return;
    }
    if (tab) {
        // Going back adds n - 1 because a negative remainder would be no index: with n = 4 and at
        // = 0, the result is 3.
        int n = int(reach.size());
        focused_ = reach[size_t((at + (back ? n - 1 : 1)) % n)].button;
    } else if (dir.x != 0 || dir.y != 0) {
        rects_.clear();
        for (const NavTarget& t : reach) rects_.push_back(t.rect);
        if (int next = Nearest(rects_, at, dir); next >= 0) focused_ = reach[size_t(next)].button;
    } else if (press) {
        // Not null here, since at >= 0 means the focus matched an entry of reach.
        focused_->Press();
    }
}

} // namespace fr
