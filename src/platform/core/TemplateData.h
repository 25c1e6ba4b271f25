#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace fr {

/// A parsed template file (assets/templates/NAME.json), same format as a scene file.
class TemplateData {
  public:
    std::string name;
    std::string path;
    nlohmann::json doc;
};

} // namespace fr
