#pragma once
// The 32 physics layer names of the project, from assets/settings/physics.json ("layers": a list
// of up to 32 names, "" for an unused layer; see ProjectSettings.h).
#include <string>
#include <string_view>

namespace fr {

/// Index of the named layer, or -1.
int NameToLayer(std::string_view name);
/// Name of layer 0..31 ("" when unused or out of range).
const std::string& LayerToName(int layer);
/// Replaces the names (tests, tools); at most 32 are kept.
void SetLayerNames(const std::string* names, int count);

} // namespace fr
