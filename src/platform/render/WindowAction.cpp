// The names input scripts give to what a player or the desktop does to the window (no SDL here,
// so the input-script parser builds without it).
#include <utility>

#include "platform/render/Window.h"

namespace fr {

std::optional<WindowAction> WindowActionFromName(std::string_view name) {
    static constexpr std::pair<std::string_view, WindowAction> kNames[] = {
        {"close", WindowAction::Close},
        {"focus lost", WindowAction::FocusLost},
        {"focus gained", WindowAction::FocusGained},
        {"minimise", WindowAction::Minimise},
        {"restore", WindowAction::Restore},
    };
    for (auto& [n, a] : kNames)
        if (n == name) return a;
    return std::nullopt;
}

} // namespace fr
