#pragma once
// Lays a strip of tyre mark behind a sliding wheel (one material per ground surface, another set for
// a bare rim), and drives the wheel's debris particles and rim sparks. On the wheel's own object.
//
// A strip holds 2 L vertices (L = the scene's tyre-mark length): the edge being laid follows the
// wheel, and the unused tail collapses onto it, invisible, so a strip is one mesh of fixed size.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Handle.h"
#include "platform/core/Math.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/ParticleSystem.h"

namespace fr {

class Wheel;

class TireMarkCreate : public Component {
  public:
    Transform* tr = nullptr; ///< own transform
    Handle<Wheel> w;         ///< the wheel on this object

    // ---- the strip being laid (state)
    MeshPtr mesh;                       ///< its mesh
    std::vector<int> tris;              ///< 3 L triangle indices
    std::vector<Vec3> verts;            ///< 2 L vertices, in the strip's frame
    std::vector<Vec2> uvs;              ///< 2 L texture coordinates
    std::vector<Color> colors;          ///< 2 L vertex colours
    Vec3 leftPoint, rightPoint;         ///< the current edge
    Vec3 leftPointPrev, rightPointPrev; ///< the last edge of the previous strip
    bool creatingMark = false;          ///< a strip is being laid
    bool continueMark = false;          ///< the next strip starts from the previous strip's last edge
    Handle<GameObject> curMark;         ///< the strip being laid
    Transform* curMarkTr = nullptr;     ///< its transform (valid while curMark is)
    int curEdge = 0;                    ///< first vertex of the current edge (even)
    float gapDelay = 0;                 ///< s before the next edge is laid
    int curSurface = -1;                ///< surface type under the wheel now
    int prevSurface = -1;               ///< and at the previous update
    bool popped = false;                ///< the wheel's popped state now
    bool poppedPrev = false;            ///< and at the previous update

    // ---- settings
    float slipThreshold = 0;                    ///< slip above which the wheel leaves marks, debris and sound
    float alwaysScrape = 0;                     ///< state: scrape term of a surface that always scrapes
    std::vector<MaterialPtr> tireMarkMaterials; ///< strip material by surface type, tyre on
    std::vector<MaterialPtr> rimMarkMaterials;  ///< strip material by surface type, bare rim
    std::vector<Handle<ParticleSystem>> debrisParticles; ///< debris by surface type
    Handle<ParticleSystem> sparks;                       ///< sparks of a bare rim
    std::vector<float> initialEmissionRates;             ///< state: authored rates, debris then sparks

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void StartMark();
    void ExtendMark();
    void EndMark();

  private:
    /// Slip excess over the threshold, 0..1, with the scrape term.
    float Excess() const;
    void UpdateDebris();
    void CollapseTail(int from);
};

} // namespace fr
