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
//
// Overrides. A template file can rest on another and write only what differs:
//
//   {"format": 1, "base": "Hatchback", "objects": [
//     {"id": "car", "name": "Hatchback AI", "tag": "AI", "components": [
//       {"type": "BasicInput", "remove": true},          // the base's component goes
//       {"type": "RigidBody", "mass": 1100},             // one field changes, the rest stay
//       {"type": "Wheel", "impactSnd": null},            // null: back to the field's default
//       {"type": "FollowAI", "speed": 0.9}]},            // not on the base's object: added at the end
//     {"id": "nose", "remove": true},                    // the object and its children go
//     {"id": "flag", "name": "Flag", "parent": "car"}    // an id the base lacks: a new object
//   ]}
//
// Entries are matched to the base's objects by "id"; their keys replace the base's whole (a list or
// a curve is written out in full), and null drops a key. Components are matched by type: the n-th
// entry of a type changes the base object's n-th component of that type, later ones are added.
// Removed objects and components must exist in the base. A base can rest on another base.
// A template entry of a scene takes the same entries as "override": [...], applied to that copy only:
//   {"id": "ai", "template": "Hatchback", "override": [{"id": "car", "tag": "AI"}]}
#include <string>
#include <vector>

#include "platform/core/FieldTypes.h"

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

/// The plain document a template with "base" stands for: `base` (a plain document) with the entries
/// of `doc` applied. False with `error` saying where in `doc` an entry does not fit the base.
bool MergeOntoBase(const Json& base, const Json& doc, Json& out, std::string& error);

/// The document that BuildObjects turns back into a copy of `root` and its children.
Json SerializeTree(GameObject& root);

} // namespace fr
