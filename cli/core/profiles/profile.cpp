#include "profiles/profile.hpp"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <nlohmann/json.hpp>

#include "language/messages.hpp"
#include "language/texts.hpp"

namespace dm::cli {

namespace {

using Json = nlohmann::ordered_json;

// nlohmann's code of a number too large for a double (1e999).
constexpr int numberOverflowError = 406;

// Where a top-level key's value goes: a parameter's place in wire order, or
// (after them) the version.
constexpr std::size_t versionPlace = parameterCount;
constexpr std::size_t placeCount = parameterCount + 1;

std::optional<std::size_t> placeOf(std::string_view key) {
    return key == versionKey ? std::optional(versionPlace) : parameterFieldOf(key);
}

std::optional<int> wholeNumber(std::string_view text) {
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || text.front() == '-' || error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

ProfileResult refused(ProfileProblem problem, BilingualText error) {
    return {std::nullopt, problem, std::move(error)};
}

ProfileResult notAnObject() {
    return refused(ProfileProblem::notAnObject, fill(message::notAnObject));
}

ProfileResult unknownKey(std::string_view key) {
    std::vector<std::string_view> keys;
    keys.reserve(parameterTable.size() + 1);
    for (const Parameter& parameter : parameterTable) {
        keys.push_back(parameter.key);
    }
    keys.push_back(versionKey);
    return refused(ProfileProblem::unknownKey,
                   fill(message::unknownKey, shortened(key), listOf(keys)));
}

// The form the instrument takes of a value as the user wrote it, or none
// when the key does not take it.
std::optional<std::string> allowedValue(std::size_t field, std::string_view value) {
    const Parameter& parameter = parameterTable[field];
    if (!parameter.isNumber()) {
        return isVocabularyEntry(parameter, value) ? std::optional<std::string>(value)
                                                   : std::nullopt;
    }
    const auto number = wholeNumber(value);
    if (number && parameter.limits.holds(*number)) {
        return std::to_string(*number);
    }
    return std::nullopt;
}

// A value the key does not take: named with the key and what it takes.
ProfileResult badValue(std::size_t field, std::string_view value) {
    const Parameter& parameter = parameterTable[field];
    const std::string key(parameter.key);
    const std::string shown = shortened(value);
    switch (parameter.kind) {
        case ParameterKind::baud:
            return refused(ProfileProblem::badValue,
                           fill(message::badBaud, key, shown, listOf(parameter.vocabulary)));
        case ParameterKind::parity:
            return refused(ProfileProblem::badValue,
                           fill(message::badParity, key, shown, listOf(parameter.vocabulary)));
        case ParameterKind::number:
            break;
    }
    return refused(
        ProfileProblem::badValue,
        fill(message::badNumber, key, shown, parameter.limits.minimum, parameter.limits.maximum));
}

bool startsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xc0) != 0x80; }

// Where the parser stopped: line and column (in characters, from 1) of the
// character that ends at byte `offset`, or just after the text when the
// parser read its end (offset one past it); and the end of that line up to
// there, to show.
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
    std::string_view lineUpToThere;
};

TextPosition positionOf(std::string_view text, std::size_t offset) {
    const std::string_view before = text.substr(0, std::min(offset, text.size()));
    const std::size_t newline = before.rfind('\n');
    TextPosition position;
    position.lineUpToThere =
        newline == std::string_view::npos ? before : before.substr(newline + 1);
    position.line += static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const auto characters = static_cast<std::size_t>(std::count_if(
        position.lineUpToThere.begin(), position.lineUpToThere.end(), startsCharacter));
    position.column = std::max<std::size_t>(characters + (offset > text.size() ? 1 : 0), 1);
    return position;
}

// The last `count` characters of a text.
std::string_view lastCharacters(std::string_view text, std::size_t count) {
    std::size_t start = text.size();
    while (start > 0 && count > 0) {
        --start;
        if (startsCharacter(text[start])) {
            --count;
        }
    }
    return text.substr(start);
}

// The parser's events, read into a profile as they come (no document is
// built, nothing recurses): the nesting is counted and cut at the limit, the
// top-level keys and their values are judged one by one. The first problem
// of content is kept while the rest of the text is still checked for being
// JSON, which outranks it; a text that is not JSON ends the reading.
class ProfileEvents {
public:
    explicit ProfileEvents(std::string_view text) : text_(text) {}

    // nlohmann's SAX interface.
    bool null() { return value("null", Kind::other); }
    bool boolean(bool truth) { return value(truth ? "true" : "false", Kind::other); }
    bool number_integer(Json::number_integer_t number) {
        return value(std::to_string(number), Kind::number);
    }
    bool number_unsigned(Json::number_unsigned_t number) {
        return value(std::to_string(number), Kind::number);
    }
    bool number_float(Json::number_float_t /*number*/, const std::string& written) {
        return value(written, Kind::other);
    }
    bool string(std::string& text) { return value(text, Kind::text); }
    bool binary(Json::binary_t& /*bytes*/) { return true; }  // never in a JSON text
    bool start_object(std::size_t /*elements*/) { return open(Kind::object); }
    bool start_array(std::size_t /*elements*/) { return open(Kind::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(std::string& name);
    bool parse_error(std::size_t offset, const std::string& /*lastToken*/,
                     const Json::exception& error);

    ProfileResult result() const;

private:
    enum class Kind { text, number, other, object, array };

    bool value(std::string_view written, Kind kind);
    bool open(Kind kind);
    bool close();
    void take(std::string_view written, Kind kind);
    // Only the first problem is made into a message: a text of many bad
    // keys costs no more than one.
    template <typename Refusal>
    void refuse(Refusal make) {
        if (!refusal_) {
            refusal_ = make();
        }
    }
    void stop(ProfileResult refusal) { malformed_ = std::move(refusal); }

    std::string_view text_;
    std::size_t depth_ = 0;
    bool ended_ = false;                // the top-level value is complete
    std::optional<std::string> key_;    // the top-level key being read
    std::optional<std::size_t> place_;  // where its value goes; none: refused
    // The keys given so far. Only the profile's own keys need keeping: any
    // other key is refused the first time.
    std::bitset<placeCount> given_;
    Profile profile_;
    std::optional<ProfileResult> refusal_;    // the first problem of content
    std::optional<ProfileResult> malformed_;  // the text is not JSON
};

bool ProfileEvents::key(std::string& name) {
    if (depth_ != 1) {
        return true;  // inside a value that is refused anyway
    }
    key_ = name;
    place_ = placeOf(name);
    if (!place_) {
        refuse([&name] { return unknownKey(name); });
    } else if (given_[*place_]) {
        place_.reset();
        refuse([&name] {
            return refused(ProfileProblem::repeatedKey, fill(message::repeatedKey, name));
        });
    } else {
        given_[*place_] = true;
    }
    return true;
}

bool ProfileEvents::value(std::string_view written, Kind kind) {
    if (depth_ == 0) {
        refuse(notAnObject);
        ended_ = true;
    } else if (depth_ == 1) {
        take(written, kind);
    }
    return true;
}

bool ProfileEvents::open(Kind kind) {
    if (depth_ == 0 && kind == Kind::array) {
        refuse(notAnObject);
    } else if (depth_ == 1) {
        take(kind == Kind::object ? "{…}" : "[…]", kind);
    }
    if (++depth_ > profileDepthLimit) {
        stop(refused(ProfileProblem::tooDeep,
                     key_ ? fill(message::keyTooDeep, shortened(*key_), profileDepthLimit)
                          : fill(message::tooDeep, profileDepthLimit)));
        return false;
    }
    return true;
}

bool ProfileEvents::close() {
    if (--depth_ == 0) {
        ended_ = true;
    }
    return true;
}

void ProfileEvents::take(std::string_view written, Kind kind) {
    if (!place_) {
        return;  // the key was refused
    }
    if (*place_ == versionPlace) {
        if (kind == Kind::text) {
            profile_.version = std::string(written);
        } else {
            refuse([] {
                return refused(ProfileProblem::versionNotText,
                               fill(message::versionNotText, versionKey));
            });
        }
        return;
    }
    // Numbers and texts are judged by what they say; true, null, 9600.0 or
    // an object by how they are written.
    const auto allowed =
        kind == Kind::text || kind == Kind::number ? allowedValue(*place_, written) : std::nullopt;
    if (allowed) {
        profile_.values[*place_] = *allowed;
    } else {
        refuse([field = *place_, written] { return badValue(field, written); });
    }
}

bool ProfileEvents::parse_error(std::size_t offset, const std::string& /*lastToken*/,
                                const Json::exception& error) {
    const TextPosition at = positionOf(text_, offset);
    if (ended_) {
        stop(refused(ProfileProblem::trailingContent,
                     fill(message::trailingContent, at.line, at.column)));
    } else if (error.id == numberOverflowError) {
        stop(refused(ProfileProblem::numberOutOfRange,
                     key_ && depth_ > 0
                         ? fill(message::keyNumberOutOfRange, shortened(*key_), at.line, at.column)
                         : fill(message::numberOutOfRange, at.line, at.column)));
    } else {
        const BilingualText what =
            offset > text_.size()
                ? fill(message::textEnds)
                : fill(message::readUpTo, shortened(lastCharacters(at.lineUpToThere, 20)));
        stop(refused(ProfileProblem::notJson, fill(message::notJson, at.line, at.column, what)));
    }
    return false;
}

ProfileResult ProfileEvents::result() const {
    if (malformed_) {
        return *malformed_;
    }
    if (refusal_) {
        return *refusal_;
    }
    return {profile_, ProfileProblem::none, {}};
}

// A value as a profile writes it: bauds and numbers as JSON numbers when
// they are written as numbers are.
Json jsonValue(std::size_t field, const std::string& text) {
    const auto number = wholeNumber(text);
    if (number && parameterTable[field].kind != ParameterKind::parity &&
        std::to_string(*number) == text) {
        return *number;
    }
    return text;
}

}  // namespace

ProfileResult parseProfileJson(std::string_view json) {
    if (json.size() > profileSizeLimit) {
        return refused(ProfileProblem::tooLarge, fill(message::profileTooLarge, profileSizeLimit));
    }
    // The parser takes a zero byte for the end of the text: a profile has
    // none, and nothing may hide behind one.
    if (const auto zero = json.find('\0'); zero != std::string_view::npos) {
        const TextPosition at = positionOf(json, zero + 1);
        return refused(ProfileProblem::zeroByte, fill(message::zeroByte, at.line, at.column));
    }
    ProfileEvents events(json);
    Json::sax_parse(json, &events, nlohmann::json::input_format_t::json, /*strict=*/true);
    return events.result();
}

ProfileResult parseProfileAssignments(const std::vector<std::string>& assignments) {
    Profile profile;
    for (const std::string& assignment : assignments) {
        const auto equals = assignment.find('=');
        if (equals == std::string::npos) {
            return refused(ProfileProblem::notAnAssignment,
                           fill(message::notAnAssignment, shortened(assignment)));
        }
        const std::string key = assignment.substr(0, equals);
        const std::string value = assignment.substr(equals + 1);
        const auto field = parameterFieldOf(key);
        if (!field) {
            return key == versionKey ? refused(ProfileProblem::versionNotWritable,
                                               fill(message::versionNotWritable, versionKey))
                                     : unknownKey(key);
        }
        if (profile.values[*field]) {
            return refused(ProfileProblem::repeatedKey, fill(message::repeatedKey, key));
        }
        const auto allowed = allowedValue(*field, value);
        if (!allowed) {
            return badValue(*field, value);
        }
        profile.values[*field] = *allowed;
    }
    return {profile, ProfileProblem::none, {}};
}

std::string canonicalProfileJson(const Profile& profile) {
    Json document = Json::object();
    if (profile.version) {
        document[std::string(versionKey)] = *profile.version;
    }
    for (std::size_t field = 0; field < parameterCount; ++field) {
        if (const auto& value = profile.values[field]) {
            document[std::string(parameterTable[field].key)] = jsonValue(field, *value);
        }
    }
    // A text that is not UTF-8 (the instrument's version) cannot make the
    // output fail.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string profileJson(const ParameterTexts& values, std::string_view version) {
    Profile profile;
    profile.version = std::string(version);
    std::copy(values.begin(), values.end(), profile.values.begin());
    return canonicalProfileJson(profile);
}

}  // namespace dm::cli
