#pragma once
// The few reflection types a component's header needs, without the JSON library: the layer mask,
// the names of an enum's values, and the field lists that components and structs register with.
// platform/core/Reflection.h has the rest, for the .cpp files that register fields.
#include <array>
#include <cstdint>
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

} // namespace fr
