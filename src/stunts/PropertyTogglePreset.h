#pragma once
// A steering preset: the steering limit, the transmission's skid-steer drive and one set of
// switch values per wheel toggle.
#include <string>
#include <vector>

#include "platform/core/Reflection.h"

namespace fr {

/// A list of switches in files: [true, false, ...] (std::vector<bool> hands out proxies, not bool&).
template <>
struct FieldCodec<std::vector<bool>> {
    static std::string TypeName() { return "list of bool"; }
    static void Read(std::vector<bool>& v, const Json& j, ReadContext& c) {
        if (!j.is_array()) detail::Expected(c, "a list", j);
        std::vector<bool> out(j.size());
        std::string base = c.path;
        for (size_t i = 0; i < j.size(); ++i) {
            c.path = base + "/" + std::to_string(i);
            bool b = false;
            FieldCodec<bool>::Read(b, j[i], c);
            out[i] = b;
        }
        c.path = base;
        v = std::move(out);
    }
    static Json Write(const std::vector<bool>& v, WriteContext&) {
        Json a = Json::array();
        for (bool b : v) a.push_back(b);
        return a;
    }
};

/// Switch values for one wheel toggle, one per property, in the toggle's order.
struct IndividualPreset {
    std::vector<bool> preset;

    static void Fields(StructFields<IndividualPreset>& f) { f.Field("preset", &IndividualPreset::preset); }
};

struct PropertyTogglePreset {
    bool limitSteer = false;              ///< steering control's speed limit
    bool skidSteerTransmission = false;   ///< transmission's tank drive
    std::vector<IndividualPreset> wheels; ///< one per toggle of the setter, in order

    static void Fields(StructFields<PropertyTogglePreset>& f) {
        f.Field("limitSteer", &PropertyTogglePreset::limitSteer);
        f.Field("skidSteerTransmission", &PropertyTogglePreset::skidSteerTransmission);
        f.Field("wheels", &PropertyTogglePreset::wheels);
    }
};

} // namespace fr
