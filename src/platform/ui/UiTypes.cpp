// Registered fields of the interface components, all in one file: UiSystem references this file
// (LinkUiTypes) so the registrations reach every binary that uses the interface.
#include "platform/core/Reflection.h"
#include "platform/ui/Button.h"
#include "platform/ui/ButtonLogger.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventTrigger.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/TouchOnly.h"

namespace fr {

template <>
struct EnumNames<TextAnchor> {
    // The size 9 has to match the rows: one row too many does not compile, while a missing row
    // leaves a zeroed pair at the end whose name is a null pointer.
    static constexpr std::array<std::pair<TextAnchor, const char*>, 9> names{{
        {TextAnchor::UpperLeft, "UpperLeft"},
        {TextAnchor::UpperCenter, "UpperCenter"},
        {TextAnchor::UpperRight, "UpperRight"},
        {TextAnchor::MiddleLeft, "MiddleLeft"},
        {TextAnchor::MiddleCenter, "MiddleCenter"},
        {TextAnchor::MiddleRight, "MiddleRight"},
        {TextAnchor::LowerLeft, "LowerLeft"},
        {TextAnchor::LowerCenter, "LowerCenter"},
        {TextAnchor::LowerRight, "LowerRight"},
    }};
};

template <>
struct EnumNames<SliderDirection> {
    // The text beside each value is independent of the enumerator, so renaming an enumerator
    // leaves the string as it was until it is edited here too.
    static constexpr std::array<std::pair<SliderDirection, const char*>, 4> names{{
        {SliderDirection::LeftToRight, "LeftToRight"},
        {SliderDirection::RightToLeft, "RightToLeft"},
        {SliderDirection::BottomToTop, "BottomToTop"},
        {SliderDirection::TopToBottom, "TopToBottom"},
    }};
};

// Spelled like the slider's table but needed separately, because the specialisation is chosen by
// enum type and ScrollbarDirection is a type of its own.
template <>
struct EnumNames<ScrollbarDirection> {
    static constexpr std::array<std::pair<ScrollbarDirection, const char*>, 4> names{{
        {ScrollbarDirection::LeftToRight, "LeftToRight"},
        {ScrollbarDirection::RightToLeft, "RightToLeft"},
        {ScrollbarDirection::BottomToTop, "BottomToTop"},
        {ScrollbarDirection::TopToBottom, "TopToBottom"},
    }};
};

// Does nothing when called; it has to stay outside the unnamed namespace below, or no other file
// could refer to it.
void LinkUiTypes() {}

namespace {

// Shared by Image and Text, so both register these two fields under the same names. It is a
// template because the field list is typed by the concrete component.
template <typename T>
void GraphicFields(FieldList<T>& t) {
    // The field type is given explicitly instead of being deduced: for a member declared in a base
    // class, &T::color has the base's member pointer type, which converts to one of T. The word
    // "template" is required because the type of t depends on T.
    t.template Field<Color>("color", &T::color);
    t.template Field<bool>("raycastTarget", &T::raycastTarget);
}

// Shared by Button, Toggle, Slider and Scrollbar. A field added here appears in all four, so its
// name must not clash with one that they register themselves.
template <typename T>
void SelectableFields(FieldList<T>& t) {
    t.template Field<bool>("interactable", &T::interactable);
    t.template Field<Handle<Graphic>>("targetGraphic", &T::targetGraphic);
    t.template Field<Color>("normalColor", &T::normalColor);
    t.template Field<Color>("pressedColor", &T::pressedColor);
    t.template Field<Color>("disabledColor", &T::disabledColor);
}

} // namespace

FR_COMPONENT(RectTransform, t) {
    t.Field("anchorMin", &RectTransform::anchorMin);
    t.Field("anchorMax", &RectTransform::anchorMax);
    t.Field("pivot", &RectTransform::pivot);
    t.Field("anchoredPosition", &RectTransform::anchoredPosition);
    t.Field("sizeDelta", &RectTransform::sizeDelta);
}

FR_COMPONENT(Canvas, t) {
    t.Field("referenceResolution", &Canvas::referenceResolution);
    t.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
    t.Field("sortingOrder", &Canvas::sortingOrder);
}

FR_COMPONENT(Image, t) {
    GraphicFields(t);
    t.Field("texture", &Image::texture);
}

FR_COMPONENT(Text, t) {
    GraphicFields(t);
    t.Field("text", &Text::text);
    t.Field("fontSize", &Text::fontSize);
    t.Field("alignment", &Text::alignment);
    t.Field("wrap", &Text::wrap);
    t.Field("lineSpacing", &Text::lineSpacing);
}

FR_COMPONENT(Button, t) {
    SelectableFields(t);
    t.Field("handler", &Button::handler);
    t.Field("navigable", &Button::navigable);
}

FR_COMPONENT(Toggle, t) {
    SelectableFields(t);
    t.Field("isOn", &Toggle::isOn);
    // A second graphic beside the "targetGraphic" that SelectableFields registers; the two names
    // must stay different.
    t.Field("graphic", &Toggle::graphic);
}

FR_COMPONENT(Slider, t) {
    SelectableFields(t);
    t.Field("minValue", &Slider::minValue);
    t.Field("maxValue", &Slider::maxValue);
    // Slider has a function called value(), so the pointer to the stored number comes from
    // ValueMember(). Access through that pointer reaches the number directly, without passing
    // through SetValue.
    t.Field("value", Slider::ValueMember());
    t.Field("wholeNumbers", &Slider::wholeNumbers);
    t.Field("direction", &Slider::direction);
    t.Field("fillRect", &Slider::fillRect);
    t.Field("handleRect", &Slider::handleRect);
}

FR_COMPONENT(Scrollbar, t) {
    SelectableFields(t);
    // As with Slider, the class itself hands out the pointer to its stored value.
    t.Field("value", Scrollbar::ValueMember());
    t.Field("size", &Scrollbar::size);
    t.Field("direction", &Scrollbar::direction);
    t.Field("handleRect", &Scrollbar::handleRect);
}

FR_COMPONENT(ScrollRect, t) {
    t.Field("content", &ScrollRect::content);
    t.Field("horizontal", &ScrollRect::horizontal);
    t.Field("vertical", &ScrollRect::vertical);
    t.Field("clip", &ScrollRect::clip);
    t.Field("horizontalScrollbar", &ScrollRect::horizontalScrollbar);
}

// Registered with an empty body: the component has an entry but adds no fields of its own.
FR_COMPONENT(EventTrigger, t) {}

FR_COMPONENT(TouchOnly, t) {
    t.Field("invert", &TouchOnly::invert);
    t.Field("shown", &TouchOnly::shown);
}

FR_COMPONENT(ButtonLogger, t) {
    t.Field("clicks", &ButtonLogger::clicks);
    t.Field("lastButton", &ButtonLogger::lastButton);
}

} // namespace fr
