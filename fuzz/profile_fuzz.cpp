// The two readers of a profile: the whole input as a profile's JSON text, and
// its fields (separated by zero bytes) as key=value arguments. Accepted means
// every value is one its key takes, in the form the instrument takes, and the
// canonical form reads back as the same profile; refused means one problem
// and a short message in both languages. An exception that escapes ends the
// run as a finding of its own, as a stack overflow does.
#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "profiles/profile.hpp"

namespace {

using dm::fuzz::require;
using namespace dm::cli;

// Longer than any message names, shorter than an input dumped whole.
constexpr std::size_t longestMessage = 1024;

bool isAllowed(std::size_t field, const std::string& value) {
    const dm::Parameter& parameter = dm::parameterTable[field];
    if (!parameter.isNumber()) {
        return std::find(parameter.vocabulary.begin(), parameter.vocabulary.end(), value) !=
               parameter.vocabulary.end();
    }
    // A whole number in its one spelling: digits, no leading zero.
    const bool spelled =
        !value.empty() && value.size() <= std::to_string(parameter.limits.maximum).size() &&
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        (value == "0" || value.front() != '0');
    return spelled && parameter.limits.holds(std::stoi(value));
}

std::size_t valuesGiven(const Profile& profile) {
    return static_cast<std::size_t>(
        std::count_if(profile.values.begin(), profile.values.end(),
                      [](const auto& value) { return value.has_value(); }));
}

void checkAccepted(const ProfileResult& result) {
    require(result.problem == ProfileProblem::none && result.error.chinese.empty() &&
                result.error.english.empty(),
            "an accepted profile carries no problem");
    const Profile& profile = *result.profile;
    for (std::size_t field = 0; field < dm::parameterCount; ++field) {
        if (profile.values[field]) {
            require(isAllowed(field, *profile.values[field]),
                    "every value accepted is one its key takes");
        }
    }
    const ProfileResult again = parseProfileJson(canonicalProfileJson(profile));
    require(again.profile == profile, "the canonical form reads back as the same profile");
}

void checkRefused(const ProfileResult& result) {
    require(result.problem != ProfileProblem::none, "a refusal names its problem");
    for (const std::string& message : {result.error.chinese, result.error.english}) {
        require(!message.empty() && message.size() <= longestMessage,
                "a refusal has a short message in each language");
    }
}

void check(const ProfileResult& result) {
    if (result.profile) {
        checkAccepted(result);
    } else {
        checkRefused(result);
    }
}

void checkJson(std::string_view text) {
    const ProfileResult result = parseProfileJson(text);
    check(result);
    if (!result.profile) {
        return;
    }
    require(text.size() <= profileSizeLimit && text.find('\0') == std::string_view::npos,
            "an accepted text is at most a mebibyte and holds no zero byte");
    // Small and shallow, so the library's own document is safe to build.
    const auto document = nlohmann::ordered_json::parse(text);
    require(document.is_object(), "an accepted text is a JSON object");
    std::size_t parameters = 0;
    for (const auto& [key, value] : document.items()) {
        if (key == versionKey) {
            require(value.is_string() && result.profile->version == value.get<std::string>(),
                    "the version is the text given");
        } else {
            require(dm::parameterFieldOf(key).has_value(), "every key accepted is a parameter's");
            ++parameters;
        }
    }
    require(valuesGiven(*result.profile) == parameters, "one value for each key given");
}

void checkAssignments(const std::vector<std::string_view>& fields) {
    const std::vector<std::string> assignments(fields.begin(), fields.end());
    const ProfileResult result = parseProfileAssignments(assignments);
    check(result);
    if (result.profile) {
        require(!result.profile->version, "key=value never sets the version");
        require(valuesGiven(*result.profile) == assignments.size(),
                "each assignment sets its own key");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkJson(std::string_view(reinterpret_cast<const char*>(data), size));
    checkAssignments(dm::fuzz::Fields(data, size).from(0));
    return 0;
}
