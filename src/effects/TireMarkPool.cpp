/*
 * Recycles tyre-mark objects through two lists: free_ holds switched-off strips, finished_ those
 * still on the ground. Take draws from free_, then from the front of finished_, and builds a new
 * object only when both yield nothing. A strip handed out is in neither list until Finished or
 * Release is called for it. Both lists hold handles, so a strip destroyed meanwhile is skipped
 * when drawn.
 */
#include "effects/TireMarkPool.h"

#include <algorithm>

#include "effects/TireMark.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"

namespace fr {

GameObject* TireMarkPool::Create() {
    GameObject* o = engine_.CreateObject("Tire Mark");
    TireMark* mark = o->AddComponent<TireMark>();
    auto mesh = std::make_shared<Mesh>();
    mesh->MarkDynamic();
    // A strip holds two vertices and three triangle indices an edge, always the same count.
    const size_t n = size_t(std::max(length_, 0));
    mesh->EditVertices().reserve(2 * n);
    mesh->EditUV().reserve(2 * n);
    mesh->EditColors().reserve(2 * n);
    mesh->EditTriangles().reserve(3 * n);
    mark->colors.reserve(2 * n);
    o->AddComponent<MeshFilter>()->SetOwnMesh(mesh);
    o->AddComponent<MeshRenderer>();
    return o;
}

void TireMarkPool::Fill(int length) {
    // The first call fixes the size; a later length is ignored until SceneUnloading clears
    // filled_.
    if (filled_) return;
    filled_ = true;
    length_ = length;
    free_.reserve(kStrips);
    finished_.reserve(kStrips);
    for (int i = 0; i < kStrips; ++i) {
        GameObject* o = Create();
        o->SetActive(false);
        free_.emplace_back(o);
    }
}

GameObject* TireMarkPool::Take(Transform* parent) {
    Fill(length_);
    GameObject* o = nullptr;
    while (!o && !free_.empty()) {
        o = free_.back().get();
        free_.pop_back();
        if (o && o->destroying()) o = nullptr;
    }
    while (!o && !finished_.empty()) {
        o = finished_.front().get();
        finished_.erase(finished_.begin());
        if (o && o->destroying()) o = nullptr;
    }
    if (!o) o = Create(); // every strip is being laid at once: a rare extra one
    o->transform().SetParent(parent, false);
    o->transform().SetLocalPosition({});
    o->transform().SetLocalRotation({});
    // A strip from finished_ never went through Release, so its old mark is cleared here.
    if (TireMark* m = o->GetComponent<TireMark>()) m->ResetMark();
    o->SetActive(true);
    return o;
}

void TireMarkPool::Finished(GameObject* mark) {
    if (mark) finished_.emplace_back(mark);
}

void TireMarkPool::Release(GameObject* mark) {
    if (!mark) return;
    // Left in finished_, the strip could be handed out twice, once from each list.
    std::erase_if(finished_, [&](const Handle<GameObject>& h) { return h.get() == mark || !h; });
    mark->SetActive(false);
    mark->transform().SetParent(nullptr, false);
    free_.emplace_back(mark);
}

void TireMarkPool::SceneUnloading() {
    free_.clear();
    finished_.clear();
    filled_ = false;
}

} // namespace fr
