/*
 * Reads the ad settings file once, on the first Get, and keeps the result for the rest of the run.
 * Load checks each key it knows and names the first bad one in its error; a missing file leaves
 * the built-in values without a message.
 */
#include "platform/ads/AdSettings.h"

#include <nlohmann/json.hpp>

#include "platform/core/Assets.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"

namespace fr {

const AdSettings& AdSettings::Get() {
    static const AdSettings s = [] {
        AdSettings a;
        const std::string path = AssetPath("settings/ads.json");
        std::string error;
        if (DataFileExists(path) && !Load(path, a, &error)) {
            LogError("ad settings", error);
            a = AdSettings{};
        }
        return a;
    }();
    return s;
}

bool AdSettings::Load(const std::string& path, AdSettings& out, std::string* error) {
    auto fail = [&](const std::string& where, const std::string& what) {
        if (error) *error = path + ": " + where + ": " + what;
        return false;
    };
    std::string text, why;
    if (!ReadDataFile(path, text, why)) {
        if (error) *error = why;
        return false;
    }
    // With exceptions turned off, a syntax error comes back as a discarded value instead of a
    // throw.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return fail("", "not a JSON object");
    // Edits go to a copy that replaces out only at the end, so a bad key late in the file leaves
    // out untouched. Absent keys keep what out held: a file with only house/failChance leaves the
    // load time as it was.
    AdSettings a = out;
    for (auto [key, field] :
         {std::pair{"bannerViewID", &a.bannerViewID}, std::pair{"interstitialID", &a.interstitialID},
          std::pair{"gameId", &a.gameId}}) {
        if (!j.contains(key)) continue;
        if (!j[key].is_string() || j[key].get<std::string>().empty())
            return fail(std::string("/") + key, "expected a non-empty string");
        *field = j[key].get<std::string>();
    }
    if (j.contains("testMode")) {
        if (!j["testMode"].is_boolean()) return fail("/testMode", "expected true or false");
        a.testMode = j["testMode"].get<bool>();
    }
    if (j.contains("house")) {
        const auto& h = j["house"];
        if (!h.is_object()) return fail("/house", "expected an object");
        if (h.contains("loadSeconds")) {
            // The type is tested first, because get<double> throws on a string; both ends of the
            // range are accepted.
            if (!h["loadSeconds"].is_number() || h["loadSeconds"].get<double>() < 0 ||
                h["loadSeconds"].get<double>() > 60)
                return fail("/house/loadSeconds", "expected seconds from 0 to 60");
            a.houseLoadSeconds = h["loadSeconds"].get<float>();
        }
        if (h.contains("failChance")) {
            if (!h["failChance"].is_number() || h["failChance"].get<double>() < 0 ||
                h["failChance"].get<double>() > 1)
                return fail("/house/failChance", "expected a share from 0 to 1");
            a.houseFailChance = h["failChance"].get<float>();
        }
    }
    out = a;
    return true;
}

} // namespace fr
