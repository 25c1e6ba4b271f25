// Interface costs on the CPU: text layout, a full interface's layout and draw list per frame, and
// pointer event delivery. Headless: no GL, so the numbers are our own code only.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/core/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"

using namespace fr;

namespace {

// A race heads-up display's worth of widgets: a grid of labelled buttons, sliders with fills and
// free texts, `n` widgets in all (each one to three objects).
struct Hud {
    Engine engine;
    UiSystem& ui = engine.GetSystem<UiSystem>();
    std::vector<Text*> texts;
    std::vector<Slider*> sliders;
    explicit Hud(int n) {
        GameObject* canvas = engine.CreateObject("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        for (int i = 0; i < n; ++i) {
            std::string name = std::to_string(i); // "W" + to_string trips GCC 12's -Wrestrict
            GameObject* o = engine.CreateObject(name, &canvas->transform());
            auto* rt = o->AddComponent<RectTransform>();
            rt->Set({0, 1}, {0, 1}, {0, 1}, {float(20 + (i % 10) * 120), float(-20 - (i / 10) * 50)},
                    {110, 40});
            o->AddComponent<Image>()->color = {0.2f, 0.2f, 0.3f, 0.8f};
            switch (i % 3) {
            case 0: {
                o->AddComponent<Button>();
                GameObject* l = engine.CreateObject("Label", &o->transform());
                l->AddComponent<RectTransform>()->Set({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
                auto* t = l->AddComponent<Text>();
                t->text = "Button " + std::to_string(i);
                t->alignment = TextAnchor::MiddleCenter;
                texts.push_back(t);
                break;
            }
            case 1: {
                auto* s = o->AddComponent<Slider>();
                GameObject* f = engine.CreateObject("Fill", &o->transform());
                auto* frt = f->AddComponent<RectTransform>();
                frt->Set({0, 0}, {0.5f, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
                f->AddComponent<Image>()->color = {0, 1, 0, 1};
                s->fillRect = frt;
                sliders.push_back(s);
                break;
            }
            default: {
                auto* t = o->AddComponent<Text>();
                t->text = "Time 00:00";
                texts.push_back(t);
            }
            }
        }
    }
};

// Laying out N fresh strings of a timer-like HUD text every frame (no caching helps).
void BM_TextLayout(benchmark::State& state) {
    Font& font = Font::Default();
    const int n = int(state.range(0));
    TextLayout out;
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i) lines.push_back("Fuel " + std::to_string(i) + " s  Laps 2/3  Cash 1250");
    int64_t glyphs = 0, k = 0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            font.Layout(lines[size_t(k++ % 100)], 28, 400, 40, TextAnchor::MiddleLeft, true, 1, out);
            glyphs += int64_t(out.glyphs.size());
        }
    }
    state.SetItemsProcessed(glyphs);
    state.counters["texts_per_frame"] = double(n);
}
BENCHMARK(BM_TextLayout)->Arg(20)->Arg(100);

// A full interface: layout plus draw list of N widgets, with a tenth of the texts changing and
// every slider moving each frame (a HUD's timers and gauges).
void BM_InterfaceFrame(benchmark::State& state) {
    Hud hud(int(state.range(0)));
    hud.ui.BuildDrawList();
    int64_t frame = 0, quads = 0;
    for (auto _ : state) {
        ++frame;
        for (size_t i = 0; i < hud.texts.size(); i += 10)
            hud.texts[i]->text = "Time " + std::to_string(frame);
        for (Slider* s : hud.sliders) s->SetValue(float(frame % 100) / 100.0f);
        quads += int64_t(hud.ui.BuildDrawList().size());
    }
    state.counters["quads"] = benchmark::Counter(double(quads) / double(state.iterations()));
}
BENCHMARK(BM_InterfaceFrame)->Arg(60)->Arg(300);

// A whole engine frame with the interface (input dispatch, layout, drawing without GL).
void BM_EngineFrameWithInterface(benchmark::State& state) {
    Hud hud(int(state.range(0)));
    hud.engine.Frame(1.0 / 60.0);
    for (auto _ : state) {
        hud.texts[0]->text = std::to_string(hud.engine.time.frameCount);
        hud.engine.Frame(1.0 / 60.0);
    }
}
BENCHMARK(BM_EngineFrameWithInterface)->Arg(60)->Arg(300);

// One tap (down and up) routed through hit testing to a button.
void BM_PointerClick(benchmark::State& state) {
    Hud hud(300);
    hud.ui.Layout();
    for (auto _ : state) {
        hud.ui.PointerDown(1, {60, 30});
        hud.ui.PointerUp(1, {60, 30});
        hud.ui.DispatchPending();
    }
}
BENCHMARK(BM_PointerClick);

} // namespace

BENCHMARK_MAIN();
