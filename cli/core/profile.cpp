/*
 * Reads a set of instrument parameters from JSON or from key=value arguments, and writes one back
 * as JSON. Both readers bring each value to plain text and pass it through the same check, so a
 * value is judged alike in either form, and both stop at the first mistake with one message.
 * Values sit by wire position: the position, not the key's name, decides whether a baud rate, a
 * parity or a whole number is expected. Parameters not given stay empty.
 */
#include "profile.hpp"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

namespace dm::cli {

namespace {

using Json = nlohmann::ordered_json;

// Positions 0 to 7 alternate baud and parity, so 4 is a baud and 5 a parity; 8 and 9 are neither
// and fall to the number check. A change in the order of parameterKeys has to be matched here.
bool isBaudKey(std::size_t field) { return field < 8 && field % 2 == 0; }
bool isParityKey(std::size_t field) { return field < 8 && field % 2 == 1; }

template <std::size_t N>
std::string joined(const std::array<TextView, N>& words, std::string_view separator) {
    std::string text;
    for (const TextView word : words) {
        text += (text.empty() ? "" : std::string(separator)) + std::string(word);
    }
    return text;
}

// The version key is not in this list, so it comes back as none and the callers treat it apart.
std::optional<std::size_t> fieldOf(std::string_view key) {
    const auto found = std::find(parameterKeys.begin(), parameterKeys.end(), key);
    if (found == parameterKeys.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - parameterKeys.begin());
}

std::optional<int> wholeNumber(std::string_view text) {
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars takes no leading blank or plus sign, and a stop short of the end refuses "100ms".
    // A minus is refused by hand, which also keeps out "-0". Leading zeros pass: "0100" gives 100.
    if (text.empty() || text.front() == '-' || error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::string inQuotes(std::string_view text) { return "“" + std::string(text) + "”"; }

std::string unknownKeyMessage(std::string_view key) {
    return "未知的参数" + inQuotes(key) + "，可用的参数：" + joined(parameterKeys, "、") + "、" +
           std::string(versionKey);
}

// Checks one value, given as the text the user wrote; the form the
// instrument takes, or none with `error` set.
std::optional<std::string> checkedValue(std::size_t field, std::string_view value,
                                        std::string& error) {
    const std::string key(parameterKeys[field]);
    const auto in = [value](const auto& vocabulary) {
        return std::find(vocabulary.begin(), vocabulary.end(), value) != vocabulary.end();
    };
    if (isBaudKey(field)) {
        // Vocabularies are matched by exact spelling, without turning the text into a number
        // first.
        if (in(baudVocabulary)) {
            return std::string(value);
        }
        error = "参数" + inQuotes(key) + "的值" + inQuotes(value) + "无效，允许的波特率：" +
                joined(baudVocabulary, "、");
        return std::nullopt;
    }
    if (isParityKey(field)) {
        if (in(parityVocabulary)) {
            return std::string(value);
        }
        error = "参数" + inQuotes(key) + "的值" + inQuotes(value) + "无效，允许的校验位：" +
                joined(parityVocabulary, "、");
        return std::nullopt;
    }
    const auto number = wholeNumber(value);
    if (number && *number >= numberMinimum && *number <= numberMaximum) {
        // Written anew from the number, so "0100" is kept as "100".
        return std::to_string(*number);
    }
    error = "参数" + inQuotes(key) + "的值" + inQuotes(value) + "无效，应为" +
            std::to_string(numberMinimum) + "到" + std::to_string(numberMaximum) + "之间的整数";
    return std::nullopt;
}

// A JSON value as the text checkedValue judges: strings as they are,
// integers in decimal; anything else has no text.
std::optional<std::string> textOf(const Json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number_integer()) {
        return value.dump();
    }
    // The caller then falls back on the JSON spelling: 100.0 for timeout becomes "100.0" and is
    // refused at the point, true at its first letter.
    return std::nullopt;
}

ProfileResult failure(std::string error) { return {std::nullopt, std::move(error)}; }

}  // namespace

ProfileResult parseProfileJson(std::string_view json) {
    Json document;
    try {
        document = Json::parse(json);
    } catch (const Json::parse_error& error) {
        return failure(std::string("配置文件不是有效的JSON：") + error.what());
    }
    if (!document.is_object()) {
        return failure("配置文件应是一个JSON对象，例如 {\"com1.baud\": 9600}");
    }
    Profile profile;
    for (const auto& [key, value] : document.items()) {
        if (key == versionKey) {
            if (!value.is_string()) {
                return failure("参数" + inQuotes(key) + "应为文本（仪表报告的版本号，仅供参考）");
            }
            profile.version = value.get<std::string>();
            continue;
        }
        const auto field = fieldOf(key);
        if (!field) {
            return failure(unknownKeyMessage(key));
        }
        // A value of another JSON type is judged by how it is written.
        const std::string text = textOf(value).value_or(value.dump());
        std::string error;
        const auto checked = checkedValue(*field, text, error);
        if (!checked) {
            return failure(error);
        }
        profile.values[*field] = *checked;
    }
    return {profile, {}};
}

ProfileResult parseProfileAssignments(const std::vector<std::string>& assignments) {
    Profile profile;
    for (const std::string& assignment : assignments) {
        // Split at the first equals sign: "timeout=1=2" has the value "1=2", which the number
        // check refuses.
        const auto equals = assignment.find('=');
        if (equals == std::string::npos) {
            return failure("参数" + inQuotes(assignment) +
                           "格式错误，应为 键=值，例如 com1.baud=9600");
        }
        const std::string key = assignment.substr(0, equals);
        const std::string value = assignment.substr(equals + 1);
        const auto field = fieldOf(key);
        if (!field) {
            return failure(key == versionKey ? "参数" + inQuotes(key) + "只供参考，不能写入仪表"
                                             : unknownKeyMessage(key));
        }
        // A filled position means an earlier argument named the same key; without this the later
        // one would win silently.
        if (profile.values[*field]) {
            return failure("参数" + inQuotes(key) + "给了不止一次");
        }
        std::string error;
        const auto checked = checkedValue(*field, value, error);
        if (!checked) {
            return failure(error);
        }
        profile.values[*field] = *checked;
    }
    return {profile, {}};
}

std::string profileJson(const ParameterTexts& values, std::string_view version) {
    Json document;
    // ordered_json keeps insertion order, so the version comes first and the parameters follow in
    // wire order.
    document[std::string(versionKey)] = std::string(version);
    for (std::size_t field = 0; field < parameterCount; ++field) {
        const std::string& text = values[field];
        const auto number = wholeNumber(text);
        // A JSON number is used only where it gives the same text back: "0100" would return as
        // "100", so it stays a string, as does an empty text.
        const bool asNumber = number && !isParityKey(field) && std::to_string(*number) == text;
        if (asNumber) {
            document[std::string(parameterKeys[field])] = *number;
        } else {
            document[std::string(parameterKeys[field])] = text;
        }
    }
    return document.dump(2) + "\n";
}

}  // namespace dm::cli
