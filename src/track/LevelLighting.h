#pragma once
// Gives each level of the race scene its own time of day: picks the look for the stored "Level"
// (1 midday, 2 late afternoon, 3 night) and applies its sun, ambient light, fog and sky colour,
// and shows the objects that belong to that level only (the road lamps at night).
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/FieldTypes.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"

namespace fr {

class Light;
class RenderSettings;

/// The light of one level.
struct LevelLook {
    Vec3 sunAngles{50, -30, 0};           ///< degrees: the sun's direction as Euler angles
    Color sunColor = Color::white();      ///< sun colour
    float sunIntensity = 1;               ///< sun strength
    Color ambient{0.4f, 0.42f, 0.5f, 1};  ///< ambient light
    Color sky{0.55f, 0.7f, 0.88f, 1};     ///< cameras' clear colour, also the fog's
    float fogStart = 140;                 ///< m
    float fogEnd = 520;                   ///< m
    std::vector<Handle<GameObject>> only; ///< shown on this level, hidden on the others

    static void Fields(StructFields<LevelLook>& f);
};

class LevelLighting : public Component {
  public:
    // ---- settings
    std::vector<LevelLook> levels; ///< by level, the first for level 1
    Handle<Light> sun;             ///< the scene's sun
    Handle<RenderSettings> render; ///< the scene's ambient light and fog
    // ---- state
    int level = 0; ///< the level whose look is applied (1-based; 0 before start)

    /// The level a stored "Level" stands for: clamped into 1..levels.size().
    static int LevelFor(int stored, int count);
    void Apply(int storedLevel);

    void Awake() override;
    void Start() override;
};

} // namespace fr
