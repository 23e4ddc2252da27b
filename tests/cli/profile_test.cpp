/*
 * Tests the two parsers that turn outside input into a profile, one for JSON text and one for
 * key=value arguments, and the functions that print a profile back as JSON. Bad input runs through
 * one table: each row picks its parser, and one test checks the problem reported and the words of
 * both messages. The tests after it cover input that is taken, how numbers are normalised, and
 * that printed text parses back to the same values. The last one covers the spelling of port
 * names. Values are reached by index, in the order of parameterTable.
 */
#include "profiles/profile.hpp"

#include <gtest/gtest.h>

#include "language/texts.hpp"

namespace dm::cli {
namespace {

// Selects the parser a row of the table is sent to.
enum class Given { json, assignments };

// One row of the table of refused inputs. The parts to be mentioned must not depend on the
// language, such as keys, values and numbers, since each is looked for in the Chinese and in the
// English message.
struct BadInput {
    std::string name;
    Given given;
    std::vector<std::string> input;  // json: the one text
    ProfileProblem problem;
    std::vector<std::string> mentioned;  // both languages' messages name these
};

// Prints the name alone, because some rows carry inputs of a megabyte and a failure should stay
// readable.
void PrintTo(const BadInput& bad, std::ostream* out) { *out << bad.name; }

ProfileResult parsed(const BadInput& bad) {
    // front() needs an element, so even the row for empty JSON passes a list with one empty string
    // and not an empty list. Assignments are handed over as the whole list, since a repeated key
    // only shows across several of them.
    return bad.given == Given::json ? parseProfileJson(bad.input.front())
                                    : parseProfileAssignments(bad.input);
}

// The object around the brackets is a level too: nested(3) gives {"com1.baud": [[[]]]}, which is
// four deep. So nested(profileDepthLimit) is one level too deep, while nested(profileDepthLimit -
// 1) just fits and is refused for its value instead.
std::string nested(std::size_t depth) {
    return R"({"com1.baud": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// The size must not be smaller than the text: the subtraction is unsigned, so it would wrap to a
// huge count and the string constructor would throw. Trailing blanks are valid after JSON, so
// padding changes the size and nothing else.
std::string jsonPaddedTo(std::size_t size, const std::string& json) {
    return json + std::string(size - json.size(), ' ');
}

class BadInputTest : public testing::TestWithParam<BadInput> {};

// The contract of the program: exit 1 with one message, whatever the input;
// never an exception, never a stack overflow, never the input dumped whole.
TEST_P(BadInputTest, IsRefusedWithAShortMessageNamingWhatIsWrong) {
    const ProfileResult result = parsed(GetParam());
    // Stops here when a profile came back, since the checks below are about the error of a refused
    // input.
    ASSERT_FALSE(result.profile);
    EXPECT_EQ(result.problem, GetParam().problem) << result.error.english;
    for (const std::string& message : {result.error.chinese, result.error.english}) {
        // Counted in bytes and the same for every row, so an input of a million characters must be
        // shortened before it is quoted. The failure output is cut as well, or a broken limit
        // would flood the log.
        EXPECT_LT(message.size(), 600u) << message.substr(0, 600);
        for (const std::string& part : GetParam().mentioned) {
            EXPECT_NE(message.find(part), std::string::npos) << message.substr(0, 600);
        }
    }
    // Equal texts would mean that one of the two languages was left untranslated.
    EXPECT_NE(result.error.chinese, result.error.english);
}

// A one followed by a million zeros is far beyond the largest double, about 1.8e308, so it is
// refused as out of range just like 1e999. The integer 18446744073709551616 in the table, one past
// 64 bits, can still be represented and is refused as a bad value, quoted digit for digit.
const std::string millionDigits = "1" + std::string(1'000'000, '0');

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTest,
    testing::Values(
        // Not JSON, or not of a profile's size and shape.
        BadInput{"cut_short",
                 Given::json,
                 {R"({"com1.baud": 9600,)"},
                 ProfileProblem::notJson,
                 {"1", "20"}},
        BadInput{"empty", Given::json, {""}, ProfileProblem::notJson, {}},
        BadInput{
            "bad_literal", Given::json, {R"({"timeout": tru})"}, ProfileProblem::notJson, {"tru"}},
        BadInput{"ill_formed_utf8",
                 Given::json,
                 {"{\"version\": \"\xff\"}"},
                 ProfileProblem::notJson,
                 {}},
        BadInput{"error_on_a_later_line",
                 Given::json,
                 {"{\n  \"timeout\": 100\n  \"x\": 1}"},
                 ProfileProblem::notJson,
                 {"3"}},
        BadInput{"huge_exponent",
                 Given::json,
                 {R"({"timeout": 1e999})"},
                 ProfileProblem::numberOutOfRange,
                 {"timeout"}},
        BadInput{"huge_negative_exponent",
                 Given::json,
                 {R"({"timeout": -1e999})"},
                 ProfileProblem::numberOutOfRange,
                 {"timeout"}},
        BadInput{"million_digit_integer",
                 Given::json,
                 {R"({"poll_interval": )" + millionDigits + "}"},
                 ProfileProblem::numberOutOfRange,
                 {"poll_interval"}},
        BadInput{"hundred_thousand_deep",
                 Given::json,
                 {nested(100'000)},
                 ProfileProblem::tooDeep,
                 {"com1.baud", "16"}},
        BadInput{"deep_without_an_object",
                 Given::json,
                 {std::string(100'000, '[')},
                 ProfileProblem::tooDeep,
                 {"16"}},
        BadInput{"nested_one_past_the_limit",
                 Given::json,
                 {nested(profileDepthLimit)},
                 ProfileProblem::tooDeep,
                 {"com1.baud"}},
        BadInput{"nested_to_the_limit",
                 Given::json,
                 {nested(profileDepthLimit - 1)},
                 ProfileProblem::badValue,
                 {"com1.baud", "[…]"}},
        BadInput{"over_a_mebibyte",
                 Given::json,
                 {jsonPaddedTo(profileSizeLimit + 1, "{}")},
                 ProfileProblem::tooLarge,
                 {"1048576"}},
        BadInput{"text_after_the_object",
                 Given::json,
                 {R"({"timeout": 1} x)"},
                 ProfileProblem::trailingContent,
                 {"16"}},
        BadInput{"second_object", Given::json, {"{}{}"}, ProfileProblem::trailingContent, {"3"}},
        BadInput{"zero_byte_after_the_object",
                 Given::json,
                 {std::string("{}\0{\"x\"", 7)},
                 ProfileProblem::zeroByte,
                 {"3"}},
        BadInput{
            "not_an_object", Given::json, {"[9600]"}, ProfileProblem::notAnObject, {"com1.baud"}},
        BadInput{"a_bare_number", Given::json, {"9600"}, ProfileProblem::notAnObject, {}},
        // Keys and values.
        BadInput{"duplicate_key",
                 Given::json,
                 {R"({"timeout": 100, "timeout": 200})"},
                 ProfileProblem::repeatedKey,
                 {"timeout"}},
        BadInput{"duplicate_version",
                 Given::json,
                 {R"({"version": "a", "version": "b"})"},
                 ProfileProblem::repeatedKey,
                 {"version"}},
        BadInput{"unknown_key",
                 Given::json,
                 {R"({"com5.baud": 9600})"},
                 ProfileProblem::unknownKey,
                 {"com5.baud", "com1.baud", "poll_interval"}},
        BadInput{"unknown_key_of_a_megabyte",
                 Given::json,
                 {"{\"" + std::string(1'000'000, 'k') + "\": 1}"},
                 ProfileProblem::unknownKey,
                 {"kkkk…"}},
        BadInput{"baud_outside_the_nine",
                 Given::json,
                 {R"({"com1.baud": 9601})"},
                 ProfileProblem::badValue,
                 {"com1.baud", "9601", "230400"}},
        BadInput{"baud_as_a_word",
                 Given::json,
                 {R"({"com3.baud": "fast"})"},
                 ProfileProblem::badValue,
                 {"com3.baud", "fast", "1200"}},
        BadInput{"baud_as_a_fraction",
                 Given::json,
                 {R"({"com2.baud": 9600.0})"},
                 ProfileProblem::badValue,
                 {"com2.baud", "9600.0"}},
        BadInput{"baud_as_an_object",
                 Given::json,
                 {R"({"com2.baud": {"a": [1, 2]}})"},
                 ProfileProblem::badValue,
                 {"com2.baud", "{…}"}},
        BadInput{"parity_outside_the_three",
                 Given::json,
                 {R"({"com4.parity": "mark"})"},
                 ProfileProblem::badValue,
                 {"com4.parity", "mark", "even"}},
        BadInput{"parity_upper_case",
                 Given::json,
                 {R"({"com1.parity": "NONE"})"},
                 ProfileProblem::badValue,
                 {"com1.parity", "none"}},
        BadInput{"parity_as_a_number",
                 Given::json,
                 {R"({"com1.parity": 1})"},
                 ProfileProblem::badValue,
                 {"com1.parity"}},
        BadInput{"timeout_too_large",
                 Given::json,
                 {R"({"timeout": 10001})"},
                 ProfileProblem::badValue,
                 {"timeout", "10001", "10000"}},
        BadInput{"timeout_negative",
                 Given::json,
                 {R"({"timeout": -1})"},
                 ProfileProblem::badValue,
                 {"timeout", "-1"}},
        BadInput{"timeout_fraction",
                 Given::json,
                 {R"({"timeout": 1.5})"},
                 ProfileProblem::badValue,
                 {"timeout", "1.5"}},
        BadInput{"timeout_text",
                 Given::json,
                 {R"({"timeout": "100ms"})"},
                 ProfileProblem::badValue,
                 {"timeout", "100ms"}},
        BadInput{"timeout_beyond_64_bits",
                 Given::json,
                 {R"({"timeout": 18446744073709551616})"},
                 ProfileProblem::badValue,
                 {"timeout", "18446744073709551616"}},
        BadInput{"poll_interval_boolean",
                 Given::json,
                 {R"({"poll_interval": true})"},
                 ProfileProblem::badValue,
                 {"poll_interval", "true"}},
        BadInput{"poll_interval_beyond_int",
                 Given::json,
                 {R"({"poll_interval": 4294967296})"},
                 ProfileProblem::badValue,
                 {"poll_interval", "4294967296"}},
        BadInput{"value_with_control_characters",
                 Given::json,
                 {R"({"timeout": "1\n2"})"},
                 ProfileProblem::badValue,
                 {"1\\x0a2"}},
        BadInput{"version_not_text",
                 Given::json,
                 {R"({"version": 1})"},
                 ProfileProblem::versionNotText,
                 {"version"}},
        // key=value arguments.
        BadInput{"no_equals_sign",
                 Given::assignments,
                 {"com1.baud"},
                 ProfileProblem::notAnAssignment,
                 {"com1.baud", "com1.baud=9600"}},
        BadInput{"unknown_assignment",
                 Given::assignments,
                 {"speed=9600"},
                 ProfileProblem::unknownKey,
                 {"speed"}},
        BadInput{"version_assigned",
                 Given::assignments,
                 {"version=V2"},
                 ProfileProblem::versionNotWritable,
                 {"version"}},
        BadInput{"key_given_twice",
                 Given::assignments,
                 {"timeout=1", "timeout=2"},
                 ProfileProblem::repeatedKey,
                 {"timeout"}},
        BadInput{"empty_value",
                 Given::assignments,
                 {"timeout="},
                 ProfileProblem::badValue,
                 {"timeout", "10000"}},
        BadInput{"value_with_a_blank",
                 Given::assignments,
                 {"com1.parity=odd "},
                 ProfileProblem::badValue,
                 {"com1.parity", "odd "}}),
    [](const auto& info) { return info.param.name; });

TEST(Profile, KeysLeftOutKeepTheInstrumentsValues) {
    // Numbers may come as JSON numbers or as text, and both are stored as text. The timeout of 0
    // and the poll interval of 10000 are the two ends of the allowed range, and both belong to it.
    const ProfileResult result =
        parseProfileJson(R"({"com2.baud": "115200", "com2.parity": "even", "timeout": 0,
                             "poll_interval": "10000", "version": "V1.00"})");
    ASSERT_TRUE(result.profile) << result.error.english;
    const Profile& profile = *result.profile;
    EXPECT_EQ(profile.values[2], "115200");
    EXPECT_EQ(profile.values[3], "even");
    EXPECT_EQ(profile.values[8], "0");
    EXPECT_EQ(profile.values[9], "10000");
    EXPECT_EQ(profile.version, "V1.00");
    // These are the indexes of com1, com3 and com4, which the text does not name. They must stay
    // empty and not take a default, because an empty value is what leaves the instrument's own
    // setting alone in a write.
    for (const std::size_t left : {0u, 1u, 4u, 5u, 6u, 7u}) {
        EXPECT_FALSE(profile.values[left]) << parameterTable[left].key;
    }
}

TEST(Profile, TakesAByteOrderMarkWhiteSpaceAndAMebibyte) {
    // Three harmless surroundings for the same object: the three bytes of a UTF-8 byte order mark,
    // white space on both sides, and padding up to exactly the size limit. One byte more than that
    // limit is the row over_a_mebibyte in the table above.
    for (const std::string& json :
         {std::string("\xef\xbb\xbf{\"timeout\": 5}"), std::string("\t{\"timeout\": 5}\r\n  "),
          jsonPaddedTo(profileSizeLimit, R"({"timeout": 5})")}) {
        const ProfileResult result = parseProfileJson(json);
        ASSERT_TRUE(result.profile) << result.error.english;
        EXPECT_EQ(result.profile->values[8], "5");
    }
}

TEST(Profile, CanonicalFormIsInWireOrderWithNumbersAsNumbers) {
    // The keys are given out of order on purpose. The output puts the version first and then
    // follows the order of the values, so two profiles of equal content print the same text
    // however they were written.
    const ProfileResult result = parseProfileJson(
        R"({"timeout": "0100", "com2.parity": "odd", "com1.baud": "9600", "version": "V1.00"})");
    ASSERT_TRUE(result.profile) << result.error.english;
    const std::string canonical = canonicalProfileJson(*result.profile);
    EXPECT_EQ(canonical,
              "{\n  \"version\": \"V1.00\",\n  \"com1.baud\": 9600,\n  \"com2.parity\": \"odd\",\n"
              "  \"timeout\": 100\n}\n");
    // Holds only because parsing has already normalised the number: "0100" is stored as "100",
    // which is also what comes back from the printed 100. Printing and parsing again must
    // therefore change nothing.
    EXPECT_EQ(parseProfileJson(canonical).profile, result.profile);
    // Fields that are not set are left out, so an empty profile prints as a bare object and not as
    // a list of nulls.
    EXPECT_EQ(canonicalProfileJson(Profile{}), "{}\n");
}

TEST(Profile, WhatReadPrintsIsAProfileOfTheSameValues) {
    const ParameterTexts values = {"9600", "none", "19200", "even", "38400",
                                   "odd",  "1200", "none",  "1000", "200"};
    // The version ends in a carriage return, which JSON does not allow unescaped inside a string.
    // The printer has to escape it and the parser has to restore it, or the version would no
    // longer equal the one that was read.
    const ProfileResult result = parseProfileJson(profileJson(values, "V1.00\r"));
    ASSERT_TRUE(result.profile) << result.error.english;
    // Goes through all the fields, because what is printed from a full set of values must leave
    // none of them unset.
    for (std::size_t field = 0; field < parameterCount; ++field) {
        EXPECT_EQ(result.profile->values[field], values[field]) << parameterTable[field].key;
    }
    EXPECT_EQ(result.profile->version, "V1.00\r");
}

TEST(ProfileAssignments, TakeKeyEqualsValue) {
    const ProfileResult result = parseProfileAssignments({"com1.baud=230400", "timeout=07"});
    ASSERT_TRUE(result.profile) << result.error.english;
    EXPECT_EQ(result.profile->values[0], "230400");
    // Leading zeros are dropped, as in the JSON form, so 07 and 7 give equal profiles.
    EXPECT_EQ(result.profile->values[8], "7");
}

TEST(PortNames, OneSpellingForEachPort) {
    // The prefix is optional and its case does not matter, but the number has a single form: no
    // sign, blank or leading zero, and not 0. The largest port is 2147483647, the top of a signed
    // 32-bit integer; 2147483648 is one past it and must give no number rather than wrap to a
    // negative one.
    const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases = {
        {"COM5", 5},
        {"com5", 5},
        {"5", 5},
        {"CoM100", 100},
        {"2147483647", 2147483647},
        {"COM0", {}},
        {"0", {}},
        {"COM01", {}},
        {"01", {}},
        {"", {}},
        {"COM", {}},
        {"COM-5", {}},
        {"COM+5", {}},
        {" 5", {}},
        {"5 ", {}},
        {"COMX", {}},
        {"2147483648", {}},
        {"COM99999999999", {}}};
    for (const auto& [text, number] : cases) {
        // The quotes make an empty name or a stray blank visible in the failure output.
        EXPECT_EQ(portNumberOf(text), number) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace dm::cli
