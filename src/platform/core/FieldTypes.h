#pragma once
// The few reflection types a component's header needs, without the JSON library: the layer mask,
// the names of an enum's values, the field lists that components and structs register with, and
// the codec a service specialises for its own asset type (declared here, defined in its .cpp).
// platform/core/Reflection.h has the rest, for the .cpp files that register fields.
#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <utility>

namespace fr {

/// A bit mask of physics layers. In files: a number, or a list of layer names.
struct LayerMask {
    uint32_t value = 0;
    bool Contains(int layer) const { return layer >= 0 && layer < 32 && (value >> layer) & 1u; }
    bool operator==(const LayerMask&) const = default;
};

template <typename E>
struct EnumNames; // specialise: static constexpr std::array<std::pair<E, const char*>, N> names{...};

template <typename Owner>
class FieldList;

template <typename S>
class StructFields;

using Json = nlohmann::json;
class ReadContext;
class WriteContext;

/// Reads a field's value from JSON and writes it back; Reflection.h has the basic types' codecs.
template <typename T, typename Enable = void>
struct FieldCodec;

} // namespace fr
