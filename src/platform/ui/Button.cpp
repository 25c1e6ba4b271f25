#include "platform/ui/Button.h"

namespace fr {

IButtonHandler* Button::FindHandler() const {
    const Transform* t = handler ? &handler->transform() : &transform();
    for (; t; t = t->parent())
        for (auto& c : t->gameObject().components())
            if (auto* h = dynamic_cast<IButtonHandler*>(c.get()); h && c->isActiveAndEnabled()) return h;
    return nullptr;
}

void Button::Press() {
    if (!interactable || !isActiveAndEnabled()) return;
    std::string name = gameObject().name; // the handler may rename or destroy the button
    if (onClick) {
        auto fn = onClick; // a handler that replaces onClick must not destroy the running function
        fn(name);
    } else if (IButtonHandler* h = FindHandler()) {
        h->OnButtonClick(name);
    }
}

void Button::OnPointerClick(const PointerEventData&) { Press(); }

} // namespace fr
