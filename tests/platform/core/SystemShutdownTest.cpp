#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Engine.h"

using namespace fr;

namespace {

std::vector<std::string> gEvents;

/// A system that notes its shutdown and its end; one that holds a peer also checks, as it ends, that
/// the peer still lives (as the renderer's window detaches itself from input).
class NotedSystem : public EngineSystem {
  public:
    NotedSystem(std::string name, int order, NotedSystem* peer)
        : name_(std::move(name)), order_(order), peer_(peer) {}
    ~NotedSystem() override {
        if (peer_)
            gEvents.push_back(name_ + (peer_->alive_ == kAlive ? " ends, peer alive" : " ends, peer gone"));
        gEvents.push_back(name_ + " ends");
        alive_ = 0;
    }
    int order() const override { return order_; }
    void Shutdown() override {
        gEvents.push_back(name_ + " shuts down");
        if (peer_ && peer_->alive_ != kAlive) gEvents.push_back(name_ + " shut down after its peer");
    }

  private:
    static constexpr int kAlive = 0x5eed;
    std::string name_;
    int order_;
    NotedSystem* peer_;
    int alive_ = kAlive;
};

TEST(SystemShutdown, EverySystemShutsDownFirstThenTheNewestEndsFirst) {
    struct Row {
        int firstOrder, secondOrder; ///< run order of the system made first and of the one made second
        const char* why;
    };
    const Row rows[] = {
        {-50, 1000, "input made first and run first, the renderer that feeds it made after"},
        {1000, -50, "the one made later runs earlier in each frame"},
        {0, 0, "same run order"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        gEvents.clear();
        {
            Engine e;
            auto first = std::make_unique<NotedSystem>("first", row.firstOrder, nullptr);
            NotedSystem* firstPtr = first.get();
            e.AddSystem(std::move(first));
            e.AddSystem(std::make_unique<NotedSystem>("second", row.secondOrder, firstPtr));
            e.Frame(0.02);
        }
        EXPECT_EQ(gEvents,
                  (std::vector<std::string>{"second shuts down", "first shuts down",
                                            "second ends, peer alive", "second ends", "first ends"}));
    }
}

} // namespace
