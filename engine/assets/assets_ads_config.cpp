// content/ads.json: the simulated ad network's latencies, fill rate and show times. Every
// key may be left out; a key the network does not know, a value of the wrong kind or out of
// its range refuses the file.

#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "engine/ads/ads.h"
#include "engine/assets/assets.h"
#include "engine/assets/content_file.h"
#include "engine/assets/value_codec.h"
#include "engine/core/runtime.h"

namespace engine {

using nlohmann::json;
using namespace assets_detail;

namespace {

// Reads the ad settings file into an AdsConfig and passes it to the Ads service. LoadAdsConfig
// finds and parses the file, and ReadAdsConfig goes through its keys and throws a LoadError at the
// first bad one, which LoadAdsConfig turns into the error text and false. Configure runs only
// after the whole file has been accepted, so a refused file changes nothing in the service. Keys
// that hold seconds share one check, driven by a table.
struct SecondsKey {
    const char* name;
    float AdsConfig::*field;
    bool zeroAllowed;
};

// A new key in seconds needs a row here and a mention in the unknown-key message below. The flag
// tells whether 0 is accepted, which it is not for autoClose.
constexpr SecondsKey kSecondsKeys[] = {
    {"bannerLatency", &AdsConfig::bannerLatency, true},
    {"interstitialLatency", &AdsConfig::interstitialLatency, true},
    {"rewardedLatency", &AdsConfig::rewardedLatency, true},
    {"rewardAfter", &AdsConfig::rewardAfter, true},
    {"autoClose", &AdsConfig::autoClose, false},
};

AdsConfig ReadAdsConfig(const std::string& file, const json& root) {
    // Always throws, so the code after a failed check can rely on what was checked.
    auto refuse = [&](const std::string& path, const std::string& reason) {
        throw LoadError{file, path, reason};
    };
    if (!root.is_object())
        refuse("", "the ad settings are an object {\"bannerLatency\": seconds, ...}, not " +
                       DescribeJson(root));
    // Starts from the defaults of AdsConfig, which stay in place for keys the file leaves out.
    AdsConfig config;
    for (const auto& [key, value] : root.items()) {
        const std::string path = "/" + PathKey(key);
        if (key == "fillRate") {
            if (!value.is_number() || !(value.get<double>() >= 0.0 && value.get<double>() <= 1.0))
                refuse(path, "fillRate is a number from 0 to 1, not " +
                                 (value.is_number() ? value.dump() : DescribeJson(value)));
            config.fillRate = value.get<float>();
            continue;
        }
        if (key == "seed") {
            // Accepts 7 but neither -1 nor 7.0, since the JSON library stores those as signed and
            // floating-point numbers.
            if (!value.is_number_unsigned())
                refuse(path, "seed is a whole number >= 0, not " + DescribeJson(value));
            config.seed = value.get<uint64_t>();
            continue;
        }
        const SecondsKey* known = nullptr;
        for (const SecondsKey& k : kSecondsKeys)
            if (key == k.name) known = &k;
        if (!known) {
            refuse(path, fmt::format("unknown key '{}' (expected bannerLatency, "
                                     "interstitialLatency, rewardedLatency, "
                                     "fillRate, rewardAfter, autoClose or seed)",
                                     key));
        }
        const double seconds = value.is_number() ? value.get<double>() : -1.0;
        // For example, bannerLatency 0 passes and autoClose 0 does not, while 3600 passes for both
        // and 3601 for neither.
        const bool inRange = value.is_number() && std::isfinite(seconds) && seconds <= 3600.0 &&
                             (known->zeroAllowed ? seconds >= 0.0 : seconds > 0.0);
        if (!inRange) {
            refuse(path, fmt::format("{} is a number of seconds {} 0 and at most 3600, not {}", key,
                                     known->zeroAllowed ? ">=" : ">",
                                     value.is_number() ? value.dump() : DescribeJson(value)));
        }
        config.*(known->field) = static_cast<float>(seconds);
    }
    return config;
}

}  // namespace

bool Assets::LoadAdsConfig(std::string& error) {
    const std::filesystem::path path = contentRoot() / "ads.json";
    // Having no settings file counts as success and leaves the service as it is.
    if (!std::filesystem::exists(path)) return true;
    try {
        const std::string text = ReadContentFile(path);
        runtime_.Get<Ads>().Configure(
            ReadAdsConfig(path.string(), ParseContentJson(path.string(), text)));
        return true;
    } catch (const LoadError& refusal) {
        error = refusal.Message();
        return false;
    }
}

}  // namespace engine
