/*
 * Builds a display copy of a race template and keeps it turning. Awake filters the template's
 * document through ShapesOnly and instantiates the result as a child, so the parts left out are
 * never created. Update rotates this object, and the child turns with it.
 */
#include "menus/ShowroomModel.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Reflection.h"
#include "platform/core/TemplateData.h"

namespace fr {

FR_COMPONENT(ShowroomModel, t) {
    t.Field("vehicleTemplate", &ShowroomModel::vehicleTemplate);
    t.Field("turnSpeed", &ShowroomModel::turnSpeed);
    t.Field("model", &ShowroomModel::model);
}

Json ShowroomModel::ShapesOnly(const Json& doc) {
    Json out{{"format", doc.value("format", 1)}, {"objects", Json::array()}};
    if (!doc.contains("objects")) return out;
    for (const Json& o : doc["objects"]) {
        // Objects that refer to another template are dropped whole, not expanded.
        if (o.contains("template")) continue;
        Json keep = Json::object();
        // The id and parent keys are kept so the copied objects still form the same hierarchy.
        for (const char* k : {"id", "name", "parent", "active", "position", "rotation", "scale"})
            if (o.contains(k)) keep[k] = o[k];
        Json comps = Json::array();
        if (o.contains("components"))
            for (const Json& c : o["components"]) {
                const std::string type = c.value("type", std::string());
                if (type == "MeshFilter" || type == "MeshRenderer") comps.push_back(c);
            }
        // An object without shapes is kept with an empty list, since others may name it as parent.
        keep["components"] = std::move(comps);
        out["objects"].push_back(std::move(keep));
    }
    return out;
}

void ShowroomModel::Awake() {
    if (!vehicleTemplate) return;
    TemplateData shapes;
    shapes.name = vehicleTemplate.name;
    shapes.path = vehicleTemplate.data->path;
    shapes.doc = ShapesOnly(vehicleTemplate.data->doc);
    Transform& t = transform();
    GameObject* m = engine().Instantiate(shapes, t.position(), t.rotation(), &t);
    if (!m) return;
    // Places the model exactly on the turntable, whatever offset the template's root carries.
    m->transform().SetLocalPosition({0, 0, 0});
    m->transform().SetLocalRotation(Quat::identity());
    model = m;
}

void ShowroomModel::Update() { transform().Rotate({0, turnSpeed * engine().time.deltaTime, 0}); }

} // namespace fr
