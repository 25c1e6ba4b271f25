#pragma once
// The player's bindings of the driving actions: two keys and one controller input per action.
// Applying the map replaces the named axes and buttons the game reads ("Accelerate", "Horizontal",
// "Boost", ...) with entries made from it, so the rest of the game keeps asking by name.
//
//   ActionMap map = ActionMap::Defaults();
//   if (auto clash = map.Bind(InputAction::Boost, BindSlot::Key, "up")) ...   // refused: Accelerate has it
//   map.Apply(engine.GetSystem<InputSystem>());
//
// Bindings are names: keys as in input.json ("left shift"), controller buttons "controller a", and
// the controller's analog inputs "controller righttrigger", "controller leftx-" (stick left) or
// "controller leftx+". The empty name is no binding.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace fr {

class InputSystem;

enum class InputAction : uint8_t {
    Accelerate,
    Brake,
    SteerLeft,
    SteerRight,
    Handbrake,
    Boost,
    Pause,
    Restart,
    Camera,
    Count
};
inline constexpr size_t kInputActionCount = size_t(InputAction::Count);

/// Where a binding goes: the main key, the second key, the controller.
enum class BindSlot : uint8_t { Key, AltKey, Controller, Count };

/// "Accelerate", "Brake", "Steer left", "Steer right", "Handbrake", "Boost", "Pause", "Restart", "Camera".
std::string_view ActionLabel(InputAction a);
/// "Accelerate", ..., "SteerLeft": the name used in stored settings.
std::string_view ActionKeyName(InputAction a);
/// The named axis or button the action drives: "Accelerate", "Horizontal", ..., "Pause", "Camera".
std::string_view ActionInputName(InputAction a);
/// A binding name for the player: "W", "Left Shift", "Right trigger", "Left stick left", "A button".
std::string BindingLabel(std::string_view binding);
/// The binding is a known key (keyboard slots) or controller input (controller slot) name.
bool ValidBinding(BindSlot slot, std::string_view binding);
/// Keys the game keeps for itself (the back button, fullscreen, menu navigation): never bindable.
bool ReservedBinding(std::string_view binding);

class ActionMap {
  public:
    static constexpr float kDefaultDeadZone = 0.19f;
    static constexpr float kMinDeadZone = 0.05f, kMaxDeadZone = 0.5f;

    using Row = std::array<std::string, size_t(BindSlot::Count)>;

    static ActionMap Defaults();

    const std::string& Get(InputAction a, BindSlot s) const { return rows_[size_t(a)][size_t(s)]; }
    const Row& row(InputAction a) const { return rows_[size_t(a)]; }
    /// Binds unless another action (or this action's other key) already uses the input: then nothing
    /// changes and that action is returned. An empty binding clears the slot. Invalid or reserved
    /// names are refused with the action itself returned.
    std::optional<InputAction> Bind(InputAction a, BindSlot s, std::string_view binding);
    /// The action holding `binding` in any slot, other than (a, s); nothing when free.
    std::optional<InputAction> UserOf(std::string_view binding, InputAction a, BindSlot s) const;
    /// Back to the shipped bindings (the dead zone too).
    void Reset() { *this = Defaults(); }

    /// Controller stick dead zone, kMinDeadZone..kMaxDeadZone (clamped).
    float deadZone() const { return deadZone_; }
    void SetDeadZone(float d);

    /// One action's row as text for the store ("up|w|controller righttrigger"); Parse is its inverse
    /// and refuses a row with a bad name (the map is left as it was).
    std::string RowText(InputAction a) const;
    bool ParseRow(InputAction a, std::string_view text);

    /// Replaces the input system's entries for the actions' names, the stick dead zones and the
    /// desktop tilt keys with this map.
    void Apply(InputSystem& input) const;

    bool operator==(const ActionMap&) const = default;

  private:
    std::array<Row, kInputActionCount> rows_;
    float deadZone_ = kDefaultDeadZone;
};

} // namespace fr
