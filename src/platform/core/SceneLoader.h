#pragma once
// Scene and template files: JSON with a format version and a flat list of objects.
//
//   {"format": 1, "objects": [
//     {"id": "car", "name": "Car", "tag": "Player", "layer": "Vehicle", "active": true,
//      "position": [0, 1, 0], "rotation": [0, 90, 0], "scale": [1, 1, 1],
//      "components": [{"type": "RigidBody", "mass": 1200}]},
//     {"id": "nose", "name": "Nose", "parent": "car", "components": [...]},
//     {"id": "ai", "template": "Hatchback", "position": [5, 0, 0]}
//   ]}
//
// Every field but "id"/"name" is optional; defaults are left out. "rotation" is Euler degrees.
// References to objects of the same file are {"ref": "<id>"}. An entry with "template" builds that
// template's tree in its place (its root takes the entry's name, parent and transform).
#include <string>
#include <vector>

#include "platform/core/Reflection.h"

namespace fr {

class Engine;
class GameObject;
class Transform;

inline constexpr int kSceneFormatVersion = 1;

/// Parses JSON text; on a syntax error `error` names the source, line and column, and a number too
/// large for a double or an integer is refused too.
bool ParseJsonText(const std::string& text, const std::string& source, Json& out, std::string& error);
/// Reads a JSON file; on a syntax error `error` names the file, line and column.
bool ReadJsonFile(const std::string& path, Json& out, std::string& error);
/// "line L, column C" of a byte offset in text.
std::string LineColumnOf(const std::string& text, size_t byte);
/// "assets/scenes/Foo.json" -> "Foo".
std::string SceneNameFromPath(const std::string& path);

/// Builds the objects of a scene or template document, staged (no callbacks yet): the caller
/// commits them with Engine::Commit. On an error nothing is left behind and `error` says where
/// (file, path inside it) and what was expected. A file names only objects of its own; `liveRefs`
/// also lets {"live": id} name a running object, for copies made by SerializeTree in this process.
bool BuildObjects(Engine& engine, const Json& doc, const std::string& file, Transform* parent,
                  std::vector<GameObject*>& staged, std::string& error, bool liveRefs = false);

/// The document that BuildObjects turns back into a copy of `root` and its children.
Json SerializeTree(GameObject& root);

} // namespace fr
