/*
 * Lays tyre marks behind one wheel as strips of left and right vertex pairs, and drives the debris
 * and spark emitters from the same slip. Update decides whether the wheel is sliding, starts or
 * ends a strip, finds the two contact edge points and then lets ExtendMark move or lay an edge.
 * The vertex arrays are built here and copied into the mesh of a strip taken from the pool;
 * EndMark hands them to the strip's TireMark, which fades it. curEdge counts vertices, so it goes
 * up in twos.
 */
#include "effects/TireMarkCreate.h"

#include <cmath>

#include "effects/TireMark.h"
#include "effects/TireMarkPool.h"
#include "physics/GroundSurfaceMaster.h"
#include "physics/Suspension.h"
#include "physics/Wheel.h"
#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"
#include "platform/render/MeshCodec.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "vehicle/F.h"
#include "world/GlobalControl.h"

namespace fr {

FR_COMPONENT(TireMarkCreate, t) {
    t.Field("tr", &TireMarkCreate::tr);
    t.Field("w", &TireMarkCreate::w);
    t.Field("mesh", &TireMarkCreate::mesh);
    t.Field("tris", &TireMarkCreate::tris);
    t.Field("verts", &TireMarkCreate::verts);
    t.Field("uvs", &TireMarkCreate::uvs);
    t.Field("colors", &TireMarkCreate::colors);
    t.Field("leftPoint", &TireMarkCreate::leftPoint);
    t.Field("rightPoint", &TireMarkCreate::rightPoint);
    t.Field("leftPointPrev", &TireMarkCreate::leftPointPrev);
    t.Field("rightPointPrev", &TireMarkCreate::rightPointPrev);
    t.Field("creatingMark", &TireMarkCreate::creatingMark);
    t.Field("continueMark", &TireMarkCreate::continueMark);
    t.Field("curMark", &TireMarkCreate::curMark);
    t.Field("curMarkTr", &TireMarkCreate::curMarkTr);
    t.Field("curEdge", &TireMarkCreate::curEdge);
    t.Field("gapDelay", &TireMarkCreate::gapDelay);
    t.Field("curSurface", &TireMarkCreate::curSurface);
    t.Field("prevSurface", &TireMarkCreate::prevSurface);
    t.Field("popped", &TireMarkCreate::popped);
    t.Field("poppedPrev", &TireMarkCreate::poppedPrev);
    t.Field("slipThreshold", &TireMarkCreate::slipThreshold);
    t.Field("alwaysScrape", &TireMarkCreate::alwaysScrape);
    t.Field("tireMarkMaterials", &TireMarkCreate::tireMarkMaterials);
    t.Field("rimMarkMaterials", &TireMarkCreate::rimMarkMaterials);
    t.Field("debrisParticles", &TireMarkCreate::debrisParticles);
    t.Field("sparks", &TireMarkCreate::sparks);
    t.Field("initialEmissionRates", &TireMarkCreate::initialEmissionRates);
}

namespace {
// At least 2, so the four vertices and six indices a strip begins with fit in its arrays.
int MarkLength() { return std::max(GlobalControl::tireMarkLengthStatic, 2); }
} // namespace

void TireMarkCreate::Start() {
    tr = &transform();
    w = GetComponent<Wheel>();
    // One slot more than there are debris emitters: the last one holds the sparks' rate.
    initialEmissionRates.assign(debrisParticles.size() + 1, 0.0f);
    for (size_t i = 0; i < debrisParticles.size(); ++i)
        if (ParticleSystem* p = debrisParticles[i].get()) initialEmissionRates[i] = p->emissionRate;
    if (ParticleSystem* s = sparks.get()) initialEmissionRates.back() = s->emissionRate;
    // The strips and this wheel's own arrays get their full size now, not on the first slide.
    const size_t L = size_t(MarkLength());
    verts.reserve(2 * L), uvs.reserve(2 * L), colors.reserve(2 * L), tris.reserve(3 * L);
    engine().GetSystem<TireMarkPool>().Fill(MarkLength());
}

// How far the strongest slip goes past the threshold, from 0 to 1. With a threshold of 0.4, a slip
// of 0.7 gives 0.3 and anything from 1.4 up gives 1. It scales both the mark's opacity and the
// emission rates.
float TireMarkCreate::Excess() const {
    const Wheel* wh = w.get();
    if (!wh) return 0;
    return Clamp01(std::fabs(F::MaxAbs({wh->sidewaysSlip, wh->forwardSlip, alwaysScrape})) - slipThreshold);
}

void TireMarkCreate::Update() {
    Wheel* wh = w.get();
    if (!wh) return;
    const WheelContact& contact = wh->contactPoint;

    // Worked out anew each frame before Excess is used. On a scraping surface the value lies above
    // the threshold by the wheel speed: 300 rpm adds 0.3, and from 500 rpm on it stays at 0.5, so
    // Excess returns just that part.
    alwaysScrape = 0;
    if (wh->grounded) {
        const GroundSurface* surface = GroundSurfaceMaster::Find(contact.surfaceType);
        if (surface && surface->alwaysScrape)
            alwaysScrape = slipThreshold + std::min(0.5f, std::fabs(wh->rawRPM * 0.001f));
    }

    const bool sliding =
        std::fabs(F::MaxAbs({wh->sidewaysSlip, wh->forwardSlip})) > slipThreshold || alwaysScrape > 0;
    if (wh->grounded && sliding && wh->connected) {
        prevSurface = curSurface;
        curSurface = contact.surfaceType;
        poppedPrev = popped;
        popped = wh->popped;
        if (!creatingMark) {
            prevSurface = curSurface;
            StartMark();
        } else if (curSurface != prevSurface || popped != poppedPrev) {
            EndMark(); // a new strip starts on the next frame, with the new material
        }
        // EndMark clears curMark, so on the frame that ends a strip the points stay as they were.
        if (curMark && curMarkTr) {
            const Vec3 axle =
                AngleAxis(90, contact.normal) * tr->right() * (popped ? wh->rimWidth : wh->tireWidth);
            const Suspension* s = wh->suspensionParent.get();
            // The sign follows the side the wheel is mounted on and its rolling direction, and
            // decides which end of the axle line counts as left.
            const float k = (s ? s->flippedSideFactor : 1.0f) * Sign(wh->rawRPM);
            const Vec3 h = contact.normal * GlobalControl::tireMarkHeightStatic;
            // The points are kept in the strip's own space, where its vertices live, and lifted
            // along the normal by the mark height.
            leftPoint = curMarkTr->InverseTransformPoint(contact.point + axle * k + h);
            rightPoint = curMarkTr->InverseTransformPoint(contact.point - axle * k + h);
        }
    } else if (creatingMark) {
        EndMark();
    }

    // Runs after the points are updated, so a strip begun this frame already gets its first edge
    // from them. A full strip ends here, and if the wheel still slides a new one starts on the
    // next frame.
    if (creatingMark) {
        if (curEdge < MarkLength())
            ExtendMark();
        else
            EndMark();
    }
    UpdateDebris();
}

void TireMarkCreate::StartMark() {
    Wheel* wh = w.get();
    if (!wh) return;
    creatingMark = true;
    const int L = MarkLength();
    Collider* ground = wh->contactPoint.col.get();
    GameObject* mark = engine().GetSystem<TireMarkPool>().Take(ground ? &ground->transform() : nullptr);
    curMark = mark;
    curMarkTr = &mark->transform();
    if (MeshRenderer* r = mark->GetComponent<MeshRenderer>()) {
        const auto& mats = wh->popped ? rimMarkMaterials : tireMarkMaterials;
        // The surface type picks the material, held within the list: with three materials, type 5
        // uses the last one.
        if (!mats.empty())
            r->SetSharedMaterial(
                mats[size_t(std::clamp(wh->contactPoint.surfaceType, 0, int(mats.size()) - 1))]);
    }
    MeshFilter* filter = mark->GetComponent<MeshFilter>();
    mesh = filter ? filter->sharedMesh : nullptr;

    // assign() keeps the storage once it has grown to a strip's size.
    verts.assign(size_t(2 * L), Vec3{});
    // Triangles whose indices are all 0 have no area, so the part not laid yet draws nothing.
    tris.assign(size_t(3 * L), 0);
    // Joins the new strip to the end of the last one: its first edge takes the stored end points,
    // and the six indices make the quad from there to the edge now under the wheel.
    if (continueMark) {
        verts[0] = leftPointPrev;
        verts[1] = rightPointPrev;
        const int first[6] = {0, 3, 1, 0, 2, 3};
        for (int i = 0; i < 6 && i < 3 * L; ++i) tris[size_t(i)] = first[i];
    }
    uvs.assign(size_t(2 * L), Vec2{});
    const Vec2 firstUv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4 && i < 2 * L; ++i) uvs[size_t(i)] = firstUv[i];
    colors.assign(size_t(2 * L), Color{1, 1, 1, 0});
    curEdge = 2;
    gapDelay = GlobalControl::tireMarkGapStatic;
}

// Every vertex after the current edge sits on it, invisible. The tail's colours stay clear from the
// strip's start (only laid edges get an alpha), so only the points move; edges come in pairs, left
// on the even vertex and right on the odd one.
void TireMarkCreate::CollapseTail(int from) {
    const size_t n = verts.size();
    // The triangles already refer to the edge after the current one, and EndMark reads vertices
    // from the middle of the array, so unlaid vertices must not stay at the strip's origin.
    size_t i = size_t(from);
    if (i % 2 == 1 && i < n) verts[i++] = rightPoint;
    Vec3* v = verts.data();
    const Vec3 l = leftPoint, r = rightPoint;
    for (; i + 1 < n; i += 2) v[i] = l, v[i + 1] = r;
    if (i < n) v[i] = l;
}

void TireMarkCreate::ExtendMark() {
    const int L = MarkLength();
    if (curEdge + 1 >= int(verts.size())) return;
    // While the delay runs, the current edge follows the wheel and stretches the last quad. At
    // zero that edge stays where it was last put and a new one is laid.
    if (gapDelay == 0) {
        // Tested before curEdge moves on. With L = 150, the edges laid at 4 and 6 and the one at
        // 150 get alpha 0, so the mark fades in and out at its ends.
        const float e = (curEdge < 6 || curEdge >= L - 2) ? 0.0f : 1.0f; // first and last edges invisible
        const float X = Excess();
        // Up to a tenth of the opacity is taken off at random, so the mark looks uneven.
        const float m = engine().random.Range(0.9f * X, X);
        gapDelay = GlobalControl::tireMarkGapStatic;
        curEdge += 2;
        const int c = curEdge;
        if (c + 1 >= int(verts.size())) return;
        verts[size_t(c)] = leftPoint;
        verts[size_t(c + 1)] = rightPoint;
        CollapseTail(c + 2);
        // At c = L the second triangle would run past the end of the index array; the limits fold
        // those writes into the last element.
        const int lastTri = int(tris.size()) - 1, lastVert = int(verts.size()) - 1;
        auto setTri = [&](int at, int value) {
            tris[size_t(std::min(at, lastTri))] = std::min(value, lastVert);
        };
        // Makes the quad from this edge to the next. For c = 4, indices 9 to 14 become 4, 7, 5 and
        // 4, 6, 7. Vertices 6 and 7 still lie on this edge, so the quad has no area until the next
        // edge is laid.
        setTri(3 * c - 3, c), setTri(3 * c - 2, c + 3), setTri(3 * c - 1, c + 1);
        setTri(3 * c, c), setTri(3 * c + 1, c + 2), setTri(3 * c + 2, c + 3);
        // Half a unit per vertex is one texture length per edge: edge 4 gets 2 and edge 6 gets 3,
        // carrying on from the 0 and 1 set in StartMark.
        uvs[size_t(c)] = {0, float(c) * 0.5f};
        uvs[size_t(c + 1)] = {1, float(c) * 0.5f};
        colors[size_t(c)] = colors[size_t(c + 1)] = Color{1, 1, 1, e * m};
        if (Mesh* ms = mesh.get()) {
            ms->EditVertices() = verts;
            ms->EditTriangles() = tris;
            ms->EditUV() = uvs;
            ms->EditColors() = colors;
        }
    } else {
        // The limit at 0 matters because the test above compares with exactly 0. Only positions
        // change in this branch, so the other arrays are not sent again.
        gapDelay = std::max(0.0f, gapDelay - engine().time.deltaTime);
        verts[size_t(curEdge)] = leftPoint;
        verts[size_t(curEdge + 1)] = rightPoint;
        CollapseTail(curEdge + 2);
        if (Mesh* ms = mesh.get()) ms->EditVertices() = verts;
    }
    if (Mesh* ms = mesh.get()) ms->RecalculateBounds();
}

void TireMarkCreate::EndMark() {
    creatingMark = false;
    const size_t n = verts.size();
    if (n >= 2) {
        // The middle pair is the strip's end for an even L. With L = 150 there are 300 vertices,
        // and 150 and 151 are either the last edge of a full strip or part of the tail lying on
        // the current edge.
        leftPointPrev = verts[std::min(size_t(std::lround(double(n) * 0.5)), n - 1)];
        rightPointPrev = verts[std::min(size_t(std::lround(double(n) * 0.5 + 1)), n - 1)];
    }
    const Wheel* wh = w.get();
    // A wheel still on the ground lets the next strip join this one; after a jump the next strip
    // starts apart.
    continueMark = wh && wh->grounded;
    if (GameObject* mark = curMark.get()) {
        if (TireMark* tm = mark->GetComponent<TireMark>()) {
            tm->fadeTime = GlobalControl::tireFadeTimeStatic;
            tm->mesh = mesh;
            tm->colors = colors; // same size as last time: the storage is reused
        }
        engine().GetSystem<TireMarkPool>().Finished(mark);
    }
    curMark = {};
    curMarkTr = nullptr;
}

// Only the debris of the surface under a connected wheel emits (or, on a surface that leaves sparks,
// a bare rim's sparks instead), in proportion to the slip.
void TireMarkCreate::UpdateDebris() {
    const Wheel* wh = w.get();
    if (!wh) return;
    const size_t n = debrisParticles.size();
    if (n == 0) return;
    ParticleSystem* spark = sparks.get();
    // A wheel that has come off stops its debris and sparks at once.
    if (!wh->connected) {
        for (size_t j = 0; j < n; ++j)
            if (ParticleSystem* debris = debrisParticles[j].get()) debris->emissionRate = 0;
        if (spark) spark->emissionRate = 0;
        return;
    }
    const int under = wh->contactPoint.surfaceType;
    for (size_t j = 0; j < n; ++j) {
        ParticleSystem* debris = debrisParticles[j].get();
        if (int(j) != under) {
            if (debris) debris->emissionRate = 0;
            continue;
        }
        // Below the slip threshold this is 0, which turns the emitters off without a separate
        // test.
        const float X = Excess();
        const float rate = j < initialEmissionRates.size() ? initialEmissionRates[j] : 0;
        const float sparkRate = initialEmissionRates.empty() ? 0 : initialEmissionRates.back();
        const GroundSurface* surface = GroundSurfaceMaster::Find(under);
        const bool sparksInstead = surface && surface->leaveSparks && wh->popped;
        if (debris) debris->emissionRate = sparksInstead ? 0 : rate * X;
        if (spark) spark->emissionRate = sparksInstead ? sparkRate * X : 0;
    }
}

void TireMarkCreate::OnDestroy() {
    // A strip still being laid gets its fade time and colours before the wheel goes.
    if (creatingMark) EndMark();
}

} // namespace fr
