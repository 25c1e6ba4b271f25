#include "effects/TireMarkPool.h"

#include "effects/TireMark.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"

namespace fr {

GameObject* TireMarkPool::Take(Transform* parent) {
    while (!free_.empty()) {
        GameObject* o = free_.back().get();
        free_.pop_back();
        if (!o || o->destroying()) continue;
        o->transform().SetParent(parent, false);
        o->transform().SetLocalPosition({});
        o->transform().SetLocalRotation({});
        if (TireMark* m = o->GetComponent<TireMark>()) m->ResetMark();
        o->SetActive(true);
        return o;
    }
    GameObject* o = engine_.CreateObject("Tire Mark", parent);
    o->AddComponent<TireMark>();
    auto mesh = std::make_shared<Mesh>();
    mesh->MarkDynamic();
    o->AddComponent<MeshFilter>()->SetOwnMesh(mesh);
    o->AddComponent<MeshRenderer>();
    return o;
}

void TireMarkPool::Release(GameObject* mark) {
    if (!mark) return;
    mark->SetActive(false);
    mark->transform().SetParent(nullptr, false);
    free_.emplace_back(mark);
}

} // namespace fr
