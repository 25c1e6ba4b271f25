#pragma once
// Watch expressions of the automation interface:
//   @time @timeScale @scene @frames @steps   engine values
//   store:KEY                               a saved-progress key
//   OBJECT:Component.field[.part...]        a registered field; OBJECT is a root object's name,
//                                           a '/'-separated path of names, #Tag, or #Tag followed
//                                           by child names (#Player/Engine)
// Interface widgets read through their registered fields: Slider.value, Text.text, and
// GameObject.active for a panel.
// Transform fields: position, rotation, eulerAngles, localPosition, localRotation, localEulerAngles,
// localScale, forward, up, right. GameObject fields: active, activeInHierarchy, name, tag, layer.
// A missing object, component or field reads as null.
#include <string>
#include <vector>

#include "platform/core/FieldTypes.h"

namespace fr {

class Engine;

class WatchExpr {
  public:
    /// False with `error` set for an expression that cannot be read at all.
    bool Parse(const std::string& text, std::string& error);
    Json Read(Engine& e) const;
    const std::string& text() const { return text_; }

  private:
    enum class Kind { Time, TimeScale, Scene, Frames, Steps, Store, Field };
    std::string text_;
    Kind kind_ = Kind::Field;
    std::string object_, component_, field_;
    std::vector<std::string> parts_;
};

} // namespace fr
