#pragma once
// Where the game's data lives and how templates (object trees in files) are found.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/FieldTypes.h"

namespace fr {

/// The assets folder: $FUELRUSH_ASSETS when set (an override for tests and tools); otherwise the
/// first of these that holds the game's data (settings/build.json): `assets` next to the binary
/// (the build tree), `../share/fuelrush` relative to the binary (an installed game), the folder
/// named by $FUELRUSH_DATA.
std::string AssetsDir();
/// Whether AssetsDir() holds the game's data.
bool AssetsFound();
/// The folders looked at, in order (for the message when none holds the data).
std::vector<std::string> AssetFoldersTried();
/// AssetsDir() + "/" + relative.
std::string AssetPath(std::string_view relative);

/// A parsed template file (platform/core/TemplateData.h).
class TemplateData;

/// Loads (once, then cached) a template by name; null with `error` set if it cannot be read.
std::shared_ptr<const TemplateData> LoadTemplate(std::string_view name, std::string* error = nullptr);

/// A template setting of a component. In files: "Name" or {"template": "Name"}.
struct TemplateRef {
    std::string name;
    std::shared_ptr<const TemplateData> data;
    explicit operator bool() const { return data != nullptr; }
};

template <>
struct FieldCodec<TemplateRef> {
    static std::string TypeName() { return "template name"; }
    static void Read(TemplateRef& v, const Json& j, ReadContext& c);
    static Json Write(const TemplateRef& v, WriteContext&);
};

} // namespace fr
