#include "profile.hpp"

#include <gtest/gtest.h>

namespace dm::cli {
namespace {

struct BadProfile {
    std::string name;
    std::string json;
    std::vector<std::string> mentioned;  // the message names these
};

void PrintTo(const BadProfile& bad, std::ostream* out) { *out << bad.name; }

class BadProfileTest : public testing::TestWithParam<BadProfile> {};

TEST_P(BadProfileTest, GivesOneMessageNamingTheKeyAndWhatIsAllowed) {
    const ProfileResult result = parseProfileJson(GetParam().json);
    ASSERT_FALSE(result.profile);
    for (const std::string& part : GetParam().mentioned) {
        EXPECT_NE(result.error.find(part), std::string::npos) << result.error;
    }
}

const std::string bauds = "1200、2400、4800、9600、19200、38400、57600、115200、230400";
const std::string parities = "none、odd、even";
const std::string numbers = "0到10000之间的整数";

INSTANTIATE_TEST_SUITE_P(
    Cases, BadProfileTest,
    testing::Values(
        BadProfile{"malformed", R"({"com1.baud": 9600,)", {"不是有效的JSON"}},
        BadProfile{"not_an_object", R"([9600])", {"JSON对象"}},
        BadProfile{
            "unknown_key", R"({"com5.baud": 9600})", {"com5.baud", "com1.baud", "poll_interval"}},
        BadProfile{"baud_outside_the_nine", R"({"com1.baud": 9601})", {"com1.baud", "9601", bauds}},
        BadProfile{"baud_as_a_word", R"({"com3.baud": "fast"})", {"com3.baud", bauds}},
        BadProfile{"baud_as_a_fraction", R"({"com2.baud": 9600.0})", {"com2.baud", bauds}},
        BadProfile{
            "parity_outside_the_three", R"({"com4.parity": "mark"})", {"com4.parity", parities}},
        BadProfile{"parity_upper_case", R"({"com1.parity": "NONE"})", {"com1.parity", parities}},
        BadProfile{"parity_as_a_number", R"({"com1.parity": 1})", {"com1.parity", parities}},
        BadProfile{"timeout_too_large", R"({"timeout": 10001})", {"timeout", "10001", numbers}},
        BadProfile{"timeout_negative", R"({"timeout": -1})", {"timeout", numbers}},
        BadProfile{"timeout_fraction", R"({"timeout": 1.5})", {"timeout", numbers}},
        BadProfile{"timeout_text", R"({"timeout": "100ms"})", {"timeout", numbers}},
        BadProfile{
            "poll_interval_boolean", R"({"poll_interval": true})", {"poll_interval", numbers}},
        BadProfile{"poll_interval_too_large",
                   R"({"poll_interval": 4294967296})",
                   {"poll_interval", numbers}},
        BadProfile{"version_not_text", R"({"version": 1})", {"version"}}),
    [](const auto& info) { return info.param.name; });

TEST(Profile, KeysLeftOutKeepTheInstrumentsValues) {
    const ProfileResult result =
        parseProfileJson(R"({"com2.baud": "115200", "com2.parity": "even", "timeout": 0,
                             "poll_interval": "10000", "version": "V1.00"})");
    ASSERT_TRUE(result.profile) << result.error;
    const Profile& profile = *result.profile;
    EXPECT_EQ(profile.values[2], "115200");
    EXPECT_EQ(profile.values[3], "even");
    EXPECT_EQ(profile.values[8], "0");
    EXPECT_EQ(profile.values[9], "10000");
    EXPECT_EQ(profile.version, "V1.00");
    for (const std::size_t left : {0u, 1u, 4u, 5u, 6u, 7u}) {
        EXPECT_FALSE(profile.values[left]) << parameterKeys[left];
    }
}

TEST(Profile, WhatReadPrintsIsAProfileOfTheSameValues) {
    const ParameterTexts values = {"9600", "none", "19200", "even", "38400",
                                   "odd",  "1200", "none",  "1000", "200"};
    const ProfileResult result = parseProfileJson(profileJson(values, "V1.00\r"));
    ASSERT_TRUE(result.profile) << result.error;
    for (std::size_t field = 0; field < parameterCount; ++field) {
        EXPECT_EQ(result.profile->values[field], values[field]) << parameterKeys[field];
    }
}

TEST(ProfileAssignments, TakeKeyEqualsValue) {
    const ProfileResult result = parseProfileAssignments({"com1.baud=230400", "timeout=07"});
    ASSERT_TRUE(result.profile) << result.error;
    EXPECT_EQ(result.profile->values[0], "230400");
    EXPECT_EQ(result.profile->values[8], "7");
}

TEST(ProfileAssignments, RefuseWhatCannotBeWritten) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"com1.baud"}, "键=值"},     {{"speed=9600"}, "speed"},
        {{"version=V2"}, "只供参考"}, {{"timeout=1", "timeout=2"}, "不止一次"},
        {{"timeout="}, numbers},      {{"com1.parity=odd "}, parities},
    };
    for (const auto& [arguments, mentioned] : cases) {
        const ProfileResult result = parseProfileAssignments(arguments);
        EXPECT_FALSE(result.profile) << arguments.front();
        EXPECT_NE(result.error.find(mentioned), std::string::npos) << result.error;
    }
}

}  // namespace
}  // namespace dm::cli
