#pragma once
// The stored sound setting applied to a whole scene, every frame: with "Sound" 0 every audio source
// of the scene is muted at volume 0, otherwise unmuted at volume 1. The search is repeated every
// call, so sources created since are covered too.
namespace fr {

class Engine;

/// Applies "Sound" to every audio source on an active object; returns whether sound is on.
bool ApplySoundSetting(Engine& engine);

} // namespace fr
