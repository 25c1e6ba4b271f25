/*
 * Turns hits on a vehicle into dents, displaced or detached parts and lost engine and gearbox
 * health, and restores them on repair. Every way in calls SetUp, then DamageApplication for each
 * damage point, then FinalizeDamage. Quantities reduces a hit to a few numbers that the health,
 * mesh, collider and part steps share. Dents gather in working copies of the vertices with a flag
 * per mesh, and FinalizeDamage writes the flagged ones out, so many points cost one upload. The
 * working arrays share their indices with the settings lists they were sized from.
 */
#include "physics/VehicleDamage.h"

#include <cmath>

#include "physics/DetachablePart.h"
#include "physics/HoverWheel.h"
#include "physics/ShatterPart.h"
#include "physics/Suspension.h"
#include "physics/SuspensionPart.h"
#include "physics/Wheel.h"
#include "platform/core/Engine.h"
#include "platform/core/Noise.h"
#include "platform/core/Reflection.h"
#include "platform/render/MeshCodec.h"
#include "platform/render/MeshRenderer.h"
#include "vehicle/Motor.h"
#include "vehicle/RaceLink.h"
#include "vehicle/Transmission.h"
#include "vehicle/VehicleParent.h"
#include "world/GlobalControl.h"

namespace fr {

void meshVerts::Fields(StructFields<meshVerts>& f) {
    f.Field("verts", &meshVerts::verts);
    f.Field("initialVerts", &meshVerts::initialVerts);
}

FR_COMPONENT(VehicleDamage, t) {
    t.Field("tr", &VehicleDamage::tr);
    t.Field("rb", &VehicleDamage::rb);
    t.Field("vp", &VehicleDamage::vp);
    t.Field("strength", &VehicleDamage::strength);
    t.Field("damageFactor", &VehicleDamage::damageFactor);
    t.Field("maxCollisionMagnitude", &VehicleDamage::maxCollisionMagnitude);
    t.Field("maxCollisionPoints", &VehicleDamage::maxCollisionPoints);
    t.Field("collisionIgnoreHeight", &VehicleDamage::collisionIgnoreHeight);
    t.Field("collisionTimeGap", &VehicleDamage::collisionTimeGap);
    t.Field("hitTime", &VehicleDamage::hitTime);
    t.Field("damageParts", &VehicleDamage::damageParts);
    t.Field("vehicleMenu", &VehicleDamage::vehicleMenu);
    t.Field("ignoreGroundedWheels", &VehicleDamage::ignoreGroundedWheels);
    t.Field("seamlessDeform", &VehicleDamage::seamlessDeform);
    t.Field("usePerlinNoise", &VehicleDamage::usePerlinNoise);
    t.Field("calculateNormals", &VehicleDamage::calculateNormals);
    t.Field("deformMeshes", &VehicleDamage::deformMeshes);
    t.Field("damagedMeshes", &VehicleDamage::damagedMeshes);
    t.Field("tempMeshes", &VehicleDamage::tempMeshes);
    t.Field("meshVertices", &VehicleDamage::meshVertices);
    t.Field("deformColliders", &VehicleDamage::deformColliders);
    t.Field("damagedCols", &VehicleDamage::damagedCols);
    t.Field("tempCols", &VehicleDamage::tempCols);
    t.Field("colVertices", &VehicleDamage::colVertices);
    t.Field("displaceParts", &VehicleDamage::displaceParts);
    t.Field("initialPartPositions", &VehicleDamage::initialPartPositions);
}

// ---- start-up -----------------------------------------------------------------------------------

void VehicleDamage::Start() {
    SetUp();
    if (VehicleParent* hub = vp.get()) {
        // The damage handler plays the crash sound and sparks instead of the hub's.
        hub->playCrashSounds = false;
        hub->playCrashSparks = false;
    }
    if (GameObject* canvas = engine().FindWithTag("Canvas")) vehicleMenu = canvas->GetComponent<RaceLink>();
}

// Meshes and parts are read once; a hit before Start (first frame) sets up on the spot.
void VehicleDamage::SetUp() {
    // A second pass would read the dented shape as the initial one, and Repair could no longer
    // undo it.
    if (setUp_) return;
    setUp_ = true;
    tr = &transform();
    rb = GetComponent<RigidBody>();
    vp = GetComponent<VehicleParent>();
    // Falls back to the root when this object carries no VehicleParent itself.
    if (!vp) vp = tr->root().gameObject().GetComponent<VehicleParent>();

    const size_t nm = deformMeshes.size();
    tempMeshes.assign(nm, nullptr);
    meshVertices.assign(nm, {});
    damagedMeshes.assign(nm, false);
    dentNormals_.assign(nm, DentNormals{});
    dentCells_.assign(nm, DentCells{});
    for (size_t i = 0; i < nm; ++i) {
        MeshFilter* f = deformMeshes[i].get();
        Mesh* m = f ? f->mesh() : nullptr;
        // An empty entry keeps its slot with no vertices, so the indices still match deformMeshes.
        if (!m) continue;
        m->MarkDynamic();
        tempMeshes[i] = f->sharedMesh;
        meshVertices[i].verts = m->vertices();
        meshVertices[i].initialVerts = m->vertices();
        dentNormals_[i].Prepare(*m); // the first dent then recalculates only around itself
        dentCells_[i].Build(m->vertices());
    }
    const size_t nc = deformColliders.size();
    tempCols.assign(nc, nullptr);
    colVertices.assign(nc, {});
    damagedCols.assign(nc, false);
    for (size_t i = 0; i < nc; ++i) {
        MeshCollider* c = deformColliders[i].get();
        if (!c) continue;
        // This mesh is a separate copy of the collider's shape, kept alive by tempCols;
        // FinalizeDamage and Repair write the same vertices to both.
        auto copy = std::make_shared<Mesh>();
        copy->SetVertices(c->vertices);
        copy->SetTriangles(c->triangles);
        tempCols[i] = copy;
        colVertices[i].verts = c->vertices;
        colVertices[i].initialVerts = c->vertices;
    }
    // Positions are local to the parent, so they still hold for Repair after the vehicle has
    // driven elsewhere.
    initialPartPositions.assign(displaceParts.size(), Vec3{});
    for (size_t i = 0; i < displaceParts.size(); ++i)
        if (GameObject* p = displaceParts[i].get()) initialPartPositions[i] = p->transform().localPosition();
}

void VehicleDamage::FixedUpdate() {
    // Clamped to exactly 0, because OnCollisionEnter accepts a hit only when hitTime == 0.
    hitTime = std::max(0.0f, hitTime - engine().time.fixedDeltaTime);
    if (damageFactor < 0) damageFactor = 0;
}

// False until SetUp has set tr.
bool VehicleDamage::isPlayer() const { return tr && tr->root().gameObject().CompareTag("Player"); }

// ---- the damaging collision ---------------------------------------------------------------------

void VehicleDamage::OnCollisionEnter(const Collision& col) {
    SetUp();
    const Vec3 v = col.relativeVelocity;
    if (!v.isFinite()) return;
    // The speed is squared: a damageFactor of 1 needs a relative speed above 1, and 0.25 needs one
    // above 2. The negated form also turns away a NaN factor or strength.
    if (!(hitTime == 0 && v.sqrMagnitude() * damageFactor > 1 && strength < 1)) return;
    // The pause starts here, even if the filters below then reject every contact.
    hitTime = collisionTimeGap;

    VehicleParent* hub = vp.get();
    const LayerMask mask = GlobalControl::damageMaskStatic;
    int used = 0;
    for (const ContactPoint& cp : col.contacts) {
        if (used >= maxCollisionPoints) break;
        // Height is measured in this object's own frame, so the limit tilts with the vehicle on a
        // slope.
        if (tr->InverseTransformPoint(cp.point).y <= collisionIgnoreHeight) continue;
        if (!cp.otherCollider || !mask.Contains(cp.otherCollider->gameObject().layer)) continue;
        // Sound and sparks come once per collision, at the first contact that passes the filters.
        if (used == 0 && hub) {
            AudioSource* snd = hub->crashSnd.get();
            if (snd && !hub->crashClips.empty()) {
                const auto& clip =
                    hub->crashClips[size_t(engine().random.RangeExclusive(0, int(hub->crashClips.size())))];
                // Speed 4 plays at volume 0.4; from speed 10 up the volume is full.
                snd->PlayOneShot(clip, Clamp01(v.magnitude() * 0.1f));
            }
            if (ParticleSystem* s = hub->sparks.get()) {
                s->transform().SetPositionAndRotation(cp.point, LookRotation(v.normalized(), cp.normal));
                s->Play();
            }
        }
        // Rejected contacts do not use up maxCollisionPoints.
        ++used;
        DamageApplication(cp.point, v, cp.normal, v.magnitude(), col.rigidbody);
    }
    FinalizeDamage();
}

// ---- the public entry points --------------------------------------------------------------------

void VehicleDamage::ApplyDamage(const ContactPoint& contact, Vec3 force) {
    ApplyDamage(contact, force, kInfinity);
}

void VehicleDamage::ApplyDamage(const ContactPoint& contact, Vec3 force, float forceLimit) {
    SetUp();
    // The other body is needed for its mass; without one the mass ratio in Quantities is 1.
    const RigidBody* other = contact.otherCollider ? contact.otherCollider->attachedRigidbody() : nullptr;
    DamageApplication(contact.point, force, contact.normal, forceLimit, other);
    FinalizeDamage();
}

void VehicleDamage::ApplyDamage(Vec3 point, Vec3 force) { ApplyDamage(point, force, kInfinity); }

void VehicleDamage::ApplyDamage(Vec3 point, Vec3 force, float forceLimit) {
    SetUp();
    // There is no contact normal here, so the force direction stands in for it and the hit counts
    // as square on.
    DamageApplication(point, force, force.normalized(), forceLimit, nullptr);
    FinalizeDamage();
}

void VehicleDamage::ApplyDamage(const std::vector<Vec3>& points, Vec3 force) {
    ApplyDamage(points, force, kInfinity);
}

void VehicleDamage::ApplyDamage(const std::vector<Vec3>& points, Vec3 force, float forceLimit) {
    SetUp();
    // All points dent the working copies first; the meshes are written once, after the loop.
    for (Vec3 p : points) DamageApplication(p, force, force.normalized(), forceLimit, nullptr);
    FinalizeDamage();
}

// ---- one damage point ---------------------------------------------------------------------------

float VehicleDamage::Falloff(float E, float d) { return 0.001f * E / std::pow(d, E); }

// Works out the shared numbers of one hit. The valid flag is set only at the end, from the
// finished values, and DamageApplication drops a point that lacks it.
VehicleDamage::Point VehicleDamage::Quantities(Vec3 point, Vec3 force, Vec3 normal,
                                               const RigidBody* other) const {
    Point q;
    // A strength above 1, or anything non-finite, would turn the dent into NaN vertices: no damage.
    if (!point.isFinite() || !force.isFinite() || !normal.isFinite() || !IsFinite(strength) ||
        !IsFinite(damageFactor) || strength > 1)
        return q;
    // Caps what speed can add to D, and through it to E, K and the reach.
    q.F = std::min(force.magnitude(), maxCollisionMagnitude);
    q.D = damageFactor * q.F * (1 - strength);
    if (!(q.D > 0) || !IsFinite(q.D)) return q;
    // E sets the size and steepness of the dent. D = 4 gives E = 1 and a radius of 1; D = 64 gives
    // E = 4^1.5 = 8 but a radius of only about 1.3, so a harder hit goes deeper far more than
    // wider.
    q.E = std::pow(std::sqrt(q.D) * 0.5f, 1.5f);
    const RigidBody* own = rb.get();
    // A lighter opponent does less: 500 kg against our 1000 kg gives 0.5. A heavier one is clamped
    // to 1.
    q.M = other && own && own->mass > 0 ? Clamp01(other->mass / own->mass) : 1.0f;
    const Vec3 u = force.normalized();
    const Vec3 w = ((tr ? tr->position() : Vec3{}) - point).normalized();
    // Direction factor from 0 to 1. The first term is how well the force follows the normal; the
    // second is 1 when the force points from the hit to this object's origin, 0.5 when it passes
    // at right angles and 0 when it points away.
    q.A = Clamp01(Dot(normal, u)) * (Dot(w, u) + 1) * 0.5f;
    q.K = q.M * q.D * q.A;
    // d^E < E  <=>  d < E^(1/E): the reach of the falloff, so vertices outside skip the pow.
    q.radius = q.E > 0 ? std::pow(q.E, 1 / q.E) : 0;
    q.valid = IsFinite(q.E) && IsFinite(q.K) && IsFinite(q.radius) && IsFinite(q.M);
    return q;
}

void VehicleDamage::DamageApplication(Vec3 point, Vec3 force, Vec3 normal, float forceLimit,
                                      const RigidBody* other) {
    const Point q = Quantities(point, force, normal, other);
    if (!q.valid) return;
    HealthShare(q, point);
    // The limit shortens only the push. With a limit of 0, health is still lost and a part can
    // still shatter, but nothing is dented or moved.
    const Vec3 fc = ClampMagnitude(force, forceLimit);
    if (!fc.isFinite()) return;
    DeformMeshes(q, point, fc, force.normalized());
    DeformColliders(q, point, fc);
    DisplaceParts(q, point, fc);
}

void VehicleDamage::HealthShare(const Point& q, Vec3 point) {
    for (auto& h : damageParts) {
        GameObject* part = h.get();
        if (!part) continue;
        const float d = Distance(part->transform().position(), point);
        // The cap also covers a part right on the point, where the quotient is infinite. With E =
        // 1 it holds up to distance 2.5; at distance 5 the share is 0.025 / 5 = 0.005.
        const float s = std::min(0.01f * q.E, 0.025f * q.E / std::pow(d, q.E));
        if (Motor* m = part->GetComponent<Motor>()) {
            m->health -= q.K * s * (0.75f - m->strength);
            // Only the player's own engine drives the player's health gauge (an AI car's dents do not).
            if (isPlayer())
                if (RaceLink* menu = vehicleMenu.get())
                    if (Slider* slider = menu->healthSlider.get()) slider->SetValue(m->health);
        }
        if (Transmission* t = part->GetComponent<Transmission>()) t->health -= q.K * s * (1 - t->strength);
    }
}

void VehicleDamage::DeformMeshes(const Point& q, Vec3 point, Vec3 fc, Vec3 u) {
    Transform* seamKeeper = nullptr; // carries over to later meshes of this point without a shatter part
    // Comparing squares lets vertices out of reach skip the square root.
    const float r2 = q.radius * q.radius;
    const float maxStep = 0.01f * q.E;
    for (size_t i = 0; i < deformMeshes.size(); ++i) {
        MeshFilter* f = deformMeshes[i].get();
        if (!f || i >= meshVertices.size()) continue;
        Transform& t = f->transform();
        // The hit is brought into the mesh's frame once, instead of every vertex into the world.
        const Vec3 Q = t.InverseTransformPoint(point);
        const Vec3 cRaw = t.InverseTransformDirection(fc);
        const Vec3 c = ClampMagnitude(cRaw, q.E);
        if (ShatterPart* s = f->GetComponent<ShatterPart>()) {
            GameObject* keeper = s->seamKeeper.get();
            seamKeeper = keeper ? &keeper->transform() : nullptr;
            // K serves as reach and as force: K = 20 shatters a part whose origin is within 2
            // units, if its breakForce is below 20. The test comes before the skip below, so it
            // does not depend on the push.
            if (Distance(t.position(), point) < q.K * 0.1f && s->breakForce < q.K) s->Shatter();
        }
        if (cRaw == Vec3{} || !(strength < 1)) continue;
        Mat4 toKeeper;
        // Vertices that meet at a seam get the same coordinates in the keeper's frame, and so the
        // same noise, whichever mesh they belong to.
        if (!seamlessDeform && seamKeeper)
            toKeeper = seamKeeper->worldToLocalMatrix() * t.localToWorldMatrix();
        std::vector<Vec3>& verts = meshVertices[i].verts;
        DentNormals* normals = i < dentNormals_.size() ? &dentNormals_[i] : nullptr;
        bool dented = false;
        // Returns whether the vertex moved. It works on the stored vertices, so each further point
        // dents the shape left by the one before.
        const auto dent = [&](Vec3& v, size_t index) {
            const Vec3 dv = v - Q;
            const float d2 = dv.sqrMagnitude();
            // The negated form also treats a NaN distance as out of reach.
            if (!(d2 < r2)) return false;
            const float g = Falloff(q.E, std::sqrt(d2));
            if (!(g > 0.001f)) return false;
            dented = true;
            // Noted for FinalizeDamage, which can then update normals around the moved vertices
            // only.
            if (normals) normals->Moved(index);
            Vec3 o;
            if (!seamlessDeform) {
                const Vec3 qv = seamKeeper ? toKeeper.MultiplyPoint3x4(v) : v;
                const float n = usePerlinNoise ? PerlinNoise(qv.x * 100, qv.y * 100) + 1 : 1.0f;
                // This offset depends on where the vertex sits, so neighbours move by different
                // amounts and the surface crumples; with seamlessDeform it stays zero and the dent
                // is smooth.
                o = Project(u, qv) * n;
            }
            // With E, A and M all 1, a vertex at distance 0.5 has g = 0.002 and moves by 0.002 of
            // the vector. Nearer than 0.1 the cap of 0.01 takes over, which also keeps a vertex
            // exactly on the point finite.
            v += (c - o) * (q.A * std::min(maxStep, g) * q.M);
            return true;
        };
        // Only the cells within reach (DentCells.h shows why the others hold no vertex that moves).
        if (dentCells_.size() != deformMeshes.size()) dentCells_.resize(deformMeshes.size());
        DentCells& cells = dentCells_[i];
        if (!cells.Fits(verts)) cells.Build(verts);
        cells.ForEachNear(verts, Q, r2, dent);
        if (dented) damagedMeshes[i] = true;
    }
}

// Uses the same reach, falloff and cap as the meshes, but without the uneven offset, and tests
// every vertex.
void VehicleDamage::DeformColliders(const Point& q, Vec3 point, Vec3 fc) {
    const float r2 = q.radius * q.radius;
    const float maxStep = 0.01f * q.E;
    for (size_t i = 0; i < deformColliders.size(); ++i) {
        MeshCollider* col = deformColliders[i].get();
        if (!col || i >= colVertices.size()) continue;
        Transform& t = col->transform();
        const Vec3 Q = t.InverseTransformPoint(point);
        const Vec3 cRaw = t.InverseTransformDirection(fc);
        const Vec3 c = ClampMagnitude(cRaw, q.E);
        if (cRaw == Vec3{} || !(strength < 1)) continue;
        for (Vec3& v : colVertices[i].verts) {
            const float d2 = (v - Q).sqrMagnitude();
            if (!(d2 < r2)) continue;
            const float g = Falloff(q.E, std::sqrt(d2));
            if (!(g > 0.001f)) continue;
            damagedCols[i] = true;
            v += c * (q.A * std::min(maxStep, g) * q.M);
        }
    }
}

namespace {

// The loosen-or-break rule of a detachable part hit by a damage point of strength K.
void HitDetachable(DetachablePart& part, float K, Vec3 jointPoint) {
    // Loosening is tested first: with looseForce 5 and breakForce 10, K = 20 still loosens the
    // part. A negative looseForce rules loosening out and leaves only the break test.
    if (K > part.looseForce && part.looseForce >= 0) {
        part.initialPos = jointPoint;
        part.Detach(true);
    } else if (K > part.breakForce) {
        part.Detach(false);
    }
}

void RotateAround(Transform& t, Vec3 pivot, Vec3 axis, float degrees) {
    // The axis is zero when the hit and the part lie on one line along the force; there is then no
    // lever to turn the part.
    if (axis == Vec3{} || !IsFinite(degrees)) return;
    const Quat turn = AngleAxis(degrees, axis.normalized());
    // The offset from the pivot and the rotation turn by the same amount, so the pivot stays where
    // it is.
    t.SetPositionAndRotation(pivot + turn * (t.position() - pivot), turn * t.rotation());
}

} // namespace

void VehicleDamage::DisplaceParts(const Point& q, Vec3 point, Vec3 fc) {
    if (fc == Vec3{} || !(strength < 1)) return;
    const Vec3 c = ClampMagnitude(fc, q.E);
    for (auto& h : displaceParts) {
        GameObject* obj = h.get();
        if (!obj) continue;
        Transform& t = obj->transform();
        // The falloff is infinite on the point itself; a part there counts as 1 mm away, so the bend
        // of a suspension and the hit on a wheel stay finite.
        const float g = Falloff(q.E, std::max(Distance(t.position(), point), 0.001f));
        if (!(g > 0.001f) || !IsFinite(g)) continue;
        const Vec3 push = c * (q.A * std::min(0.01f * q.E, g) * q.M);
        // The move comes first, so that the local position handed to HitDetachable below already
        // includes it.
        t.SetPosition(t.position() + push);

        if (DetachablePart* dp = obj->GetComponent<DetachablePart>()) {
            HitDetachable(*dp, q.K, t.localPosition());
        } else if (Transform* parent = t.parent()) {
            // A part that cannot detach itself passes the hit on to its parent.
            if (DetachablePart* pp = parent->gameObject().GetComponent<DetachablePart>()) {
                // An attached parent takes the loosen-or-break test; one already detached that
                // still has a hinge only gets its anchor shifted, by the push in the parent's
                // frame.
                if (!pp->detached)
                    HitDetachable(*pp, q.K, parent->localPosition());
                else if (pp->hinge)
                    pp->displacedAnchor += parent->InverseTransformDirection(push);
            }
        }

        if (Suspension* s = obj->GetComponent<Suspension>()) {
            Wheel* w = s->wheel.get();
            // A wheel on the ground can spare its suspension from bending, jamming and wheel
            // damage, but the position push above has already been applied.
            if (!(w && w->grounded && ignoreGroundedWheels)) {
                // Unlike in the push, g is not capped here. With E, A and M all 1, a hit 0.1 away
                // has g = 0.01 and turns the part 0.2 degrees; one at 1 mm has g = 1 and turns it
                // 20.
                const float hh = q.M * q.E * q.A * g;
                RotateAround(t, t.TransformPoint(s->damagePivot),
                             ProjectOnPlane(point - t.position(), -fc.normalized()), hh * 20);
                if (w) {
                    w->damage += hh * 10;
                    // Damage adds up over hits, but detaching depends on this hit alone.
                    if (hh * 10 > w->detachForce) w->Detach();
                }
                if (hh * 10 > s->jamForce) s->jammed = true;
                for (auto& ph : s->movingParts) {
                    SuspensionPart* sp = ph.get();
                    GameObject* target = sp ? sp->connectObj.get() : nullptr;
                    // Repair picks its parts with the same test; the two must stay alike, or some
                    // aim points would never be put back.
                    if (!target || sp->isHub || sp->solidAxle || target->GetComponent<SuspensionPart>())
                        continue;
                    // The aim point is stored in the target's frame, so the world push is turned
                    // into that frame before it is added.
                    sp->connectPoint += target->transform().InverseTransformDirection(push);
                }
            }
        }

        if (HoverWheel* hw = obj->GetComponent<HoverWheel>()) {
            // The same measure as hh * 10 for a wheel, held against the hover wheel's own limit.
            if (!(hw->grounded && ignoreGroundedWheels) && hw->detachForce < q.M * q.E * q.A * g * 10)
                hw->Detach();
        }
    }
}

// ---- finishing and repair -----------------------------------------------------------------------

void VehicleDamage::FinalizeDamage() {
    for (size_t i = 0; i < deformMeshes.size() && i < damagedMeshes.size(); ++i) {
        if (!damagedMeshes[i]) continue;
        // Cleared before the mesh is looked up, so an entry without a mesh is not tried again
        // until the next dent.
        damagedMeshes[i] = false;
        Mesh* m = tempMeshes[i].get();
        if (!m) continue;
        DentNormals* normals = i < dentNormals_.size() ? &dentNormals_[i] : nullptr;
        // Has to be asked before the write below, which changes the very mesh it tests.
        const bool untouched = normals && normals->Untouched(*m);
        m->EditVertices() = meshVertices[i].verts; // same size: the storage is reused
        if (!calculateNormals) {
            if (normals) normals->Forget();
        } else if (normals) {
            normals->Update(*m, untouched); // only around the moved vertices, when it can
        } else {
            m->RecalculateNormals();
        }
        m->RecalculateBounds();
    }
    for (size_t i = 0; i < deformColliders.size() && i < damagedCols.size(); ++i) {
        if (!damagedCols[i]) continue;
        damagedCols[i] = false;
        MeshCollider* c = deformColliders[i].get();
        if (Mesh* m = tempCols[i].get()) m->EditVertices() = colVertices[i].verts;
        if (!c) continue;
        c->vertices = colVertices[i].verts;
        // Runs after the new vertices are in place, and once per dented collider however many
        // points hit it.
        c->Rebuild();
    }
}

void VehicleDamage::Repair() {
    SetUp();
    for (auto& h : damageParts) {
        GameObject* part = h.get();
        if (!part) continue;
        if (Motor* m = part->GetComponent<Motor>()) m->health = 1;
        if (Transmission* t = part->GetComponent<Transmission>()) t->health = 1;
    }

    for (size_t i = 0; i < deformMeshes.size() && i < meshVertices.size(); ++i) {
        MeshFilter* f = deformMeshes[i].get();
        meshVertices[i].verts = meshVertices[i].initialVerts;
        // The cells were built for the dented positions, so they must follow when the vertices
        // jump back.
        if (i < dentCells_.size()) dentCells_[i].Build(meshVertices[i].verts);
        // A dent still waiting to be written is dropped along with the rest.
        damagedMeshes[i] = false;
        if (Mesh* m = tempMeshes[i].get()) {
            m->EditVertices() = meshVertices[i].verts;
            // A full recalculation is the fallback when the stored normals cannot be restored.
            if (!(i < dentNormals_.size() && dentNormals_[i].Restore(*m))) m->RecalculateNormals();
            m->RecalculateBounds();
        }
        if (!f) continue;
        if (ShatterPart* s = f->GetComponent<ShatterPart>()) {
            s->shattered = false;
            // With a brokenMaterial the initial material is put back; without one the renderer is
            // switched on again.
            if (MeshRenderer* r = s->rend.get()) {
                if (s->brokenMaterial)
                    r->SetSharedMaterial(s->initialMat);
                else
                    r->SetEnabled(true);
            }
        }
    }
    for (size_t i = 0; i < deformColliders.size() && i < colVertices.size(); ++i) {
        colVertices[i].verts = colVertices[i].initialVerts;
        damagedCols[i] = false;
        if (Mesh* m = tempCols[i].get()) m->EditVertices() = colVertices[i].verts;
        if (MeshCollider* c = deformColliders[i].get()) {
            c->vertices = colVertices[i].verts;
            c->Rebuild();
        }
    }
    for (size_t i = 0; i < displaceParts.size() && i < initialPartPositions.size(); ++i) {
        GameObject* obj = displaceParts[i].get();
        if (!obj) continue;
        Transform& t = obj->transform();
        t.SetLocalPosition(initialPartPositions[i]);
        if (DetachablePart* dp = obj->GetComponent<DetachablePart>())
            dp->Reattach();
        else if (Transform* parent = t.parent())
            if (DetachablePart* pp = parent->gameObject().GetComponent<DetachablePart>()) pp->Reattach();
        if (Suspension* s = obj->GetComponent<Suspension>()) {
            // The bend turned the part about its damagePivot, which changes both position and
            // rotation, so both are reset.
            t.SetLocalRotation(s->initialRotation);
            s->jammed = false;
            for (auto& ph : s->movingParts) {
                SuspensionPart* sp = ph.get();
                GameObject* target = sp ? sp->connectObj.get() : nullptr;
                if (!target || sp->isHub || sp->solidAxle || target->GetComponent<SuspensionPart>()) continue;
                sp->connectPoint = sp->initialConnectPoint;
            }
        }
    }

    // Wheels are taken from the hub's own lists, so they are repaired even if displaceParts does
    // not name them.
    if (VehicleParent* hub = vp.get()) {
        for (auto& wh : hub->wheels) {
            Wheel* w = wh.get();
            if (!w) continue;
            w->Reattach();
            w->FixTire(); // tyre on, start pressure, leak stopped
            w->damage = 0;
        }
        for (auto& hh : hub->hoverWheels)
            if (HoverWheel* w = hh.get()) w->Reattach();
    }
}

void VehicleDamage::OnDestroy() {
    Engine& e = engine();
    for (auto& h : displaceParts) {
        GameObject* obj = h.get();
        if (!obj) continue;
        Transform& t = obj->transform();
        if (obj->GetComponent<DetachablePart>()) {
            // A part without a parent no longer belongs to the vehicle's hierarchy and would
            // outlive it; one that still has a parent is left alone.
            if (!t.parent()) e.Destroy(obj);
        } else if (Transform* parent = t.parent()) {
            // Here the detachable object is the parent, so it is destroyed and takes this part
            // with it.
            if (parent->gameObject().GetComponent<DetachablePart>() && !parent->parent())
                e.Destroy(&parent->gameObject());
        }
    }
}

} // namespace fr
