/*
 * Counts frames while a game-time window runs down, then writes the count as text and opens the
 * next window.
 */
#include "menus/PerformanceStats.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/Reflection.h"

namespace fr {

FR_COMPONENT(PerformanceStats, t) {
    t.Field("fpsText", &PerformanceStats::fpsText);
    t.Field("showFps", &PerformanceStats::showFps);
    t.Field("fpsUpdateTime", &PerformanceStats::fpsUpdateTime);
    t.Field("frames", &PerformanceStats::frames);
}

void PerformanceStats::Start() {
    if (Text* t = fpsText.get())
        if (!showFps) t->gameObject().SetActive(false);
}

void PerformanceStats::Update() {
    fpsUpdateTime = std::max(0.0f, fpsUpdateTime - engine().time.deltaTime);
    // The window starts at 0, so the first update writes "FPS: 0" and opens the first full one.
    if (fpsUpdateTime > 0) {
        ++frames;
        return;
    }
    if (Text* t = fpsText.get()) t->text = "FPS: " + std::to_string(frames);
    fpsUpdateTime = kWindow;
    frames = 0;
}

void PerformanceStats::Restart() {
    Engine& e = engine();
    e.LoadSceneAsync(e.activeSceneName());
    // Clears any pause, as a time scale of 0 would otherwise stay in force after the reload.
    e.time.timeScale = 1;
}

} // namespace fr
