/*
 * Checks how audio components written in a JSON scene come through the engine's scene loader. Each
 * test writes its scene to a temporary file, loads it into a fresh engine that has audio set up,
 * deletes the file and then looks at the objects, or at the error text when the load is refused.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "SilentEngine.h"
#include "platform/audio/Audio.h"

using namespace fr;
namespace fs = std::filesystem;

namespace {

// The process id in the file name keeps test processes running side by side apart. The unnamed
// stream is destroyed at the end of its statement, so the text is flushed before the path is
// returned. The caller removes the file.
std::string WriteScene(const std::string& name, const std::string& text) {
    fs::path p = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()) + ".json");
    std::ofstream(p) << text;
    return p.string();
}

TEST(AudioScene, SourcesAndListenerLoadFromASceneFileAndPlayOnAwake) {
    std::string path = WriteScene("fr_audio_scene", R"({"format": 1, "objects": [
      {"id": "cam", "name": "Camera", "components": [{"type": "AudioListener", "velocityUpdateMode": "Fixed"}]},
      {"id": "car", "name": "Car", "components": [
        {"type": "AudioSource", "clip": {"synth": "engine", "frequency": 40}, "loop": true, "pitch": 1.2,
         "outputAudioMixerGroup": "Master"},
        {"type": "AudioSource", "clip": {"synth": "crash"}, "playOnAwake": false}]}
    ]})");
    Engine e;
    e.AddSystem(std::make_unique<AudioSystem>(e, AudioSettings{.backend = AudioBackend::Null}));
    std::string err;
    ASSERT_TRUE(e.LoadSceneNow(path, &err)) << err;
    fs::remove(path);
    std::vector<AudioSource*> sources;
    e.Find("Car")->GetComponents(sources);
    ASSERT_EQ(sources.size(), 2u);
    // This source leaves playOnAwake out of the scene and still plays, so playing is the default;
    // the second one has to turn it off.
    EXPECT_TRUE(sources[0]->isPlaying()) << "playOnAwake";
    EXPECT_FLOAT_EQ(sources[0]->pitch, 1.2f);
    EXPECT_EQ(sources[0]->outputAudioMixerGroup, AudioMixer::Master());
    EXPECT_EQ(sources[0]->clip->name, "synth:engine");
    EXPECT_FALSE(sources[1]->isPlaying());
    EXPECT_EQ(e.Find("Camera")->GetComponent<AudioListener>()->velocityUpdateMode,
              AudioVelocityUpdateMode::Fixed);
}

TEST(AudioScene, BadClipRefusesTheSceneNamingTheField) {
    std::string path = WriteScene("fr_audio_bad_scene", R"({"format": 1, "objects": [
      {"id": "car", "name": "Car", "components": [{"type": "AudioSource", "clip": {"synth": "theremin"}}]}]})");
    Engine e;
    test::AddSilentAudio(e);
    std::string err;
    EXPECT_FALSE(e.LoadSceneNow(path, &err));
    fs::remove(path);
    // The message has to carry both the field and the rejected value.
    EXPECT_NE(err.find("clip"), std::string::npos) << err;
    EXPECT_NE(err.find("theremin"), std::string::npos) << err;
    // The object's own id and name are valid, yet nothing of a refused scene may remain.
    EXPECT_FALSE(e.Find("Car"));
}

} // namespace
