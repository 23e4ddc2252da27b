#include "paced_output.hpp"

#include <gtest/gtest.h>

namespace dm::instrument {
namespace {

using Clock = PacedOutput::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

class PacedOutputTest : public testing::Test {
protected:
    PacedOutput output{microseconds(1000), [this](char byte) {
                           if (lineFull) return false;
                           line.push_back(byte);
                           return true;
                       }};
    std::string line;
    bool lineFull = false;
    Clock::time_point start = Clock::now();
};

TEST_F(PacedOutputTest, OneByteEachByteTime) {
    EXPECT_FALSE(output.nextDue());
    output.enqueue({{Action::Kind::send, "abc", {}}}, start);
    EXPECT_EQ(output.nextDue(), start);
    EXPECT_TRUE(output.advance(start));
    EXPECT_EQ(line, "a");
    EXPECT_TRUE(output.advance(start + microseconds(999)));
    EXPECT_EQ(line, "a");
    output.advance(start + microseconds(1000));
    output.advance(start + microseconds(2000));
    EXPECT_EQ(line, "abc");
    EXPECT_TRUE(output.idle());
}

TEST_F(PacedOutputTest, PausesAndThenHangsUp) {
    output.enqueue({{Action::Kind::send, "a", {}},
                    {Action::Kind::pause, {}, milliseconds(100)},
                    {Action::Kind::send, "b", {}},
                    {Action::Kind::hangUp, {}, {}}},
                   start);
    output.advance(start);
    output.advance(start + milliseconds(50));
    EXPECT_EQ(line, "a");
    EXPECT_EQ(output.nextDue(), start + microseconds(101'000));
    EXPECT_TRUE(output.advance(start + microseconds(101'000)));
    EXPECT_EQ(line, "ab");
    EXPECT_FALSE(output.advance(start + microseconds(102'000))) << "once b is on the wire";
}

TEST_F(PacedOutputTest, LateStartTakesUpThePaceWithoutABurst) {
    output.enqueue({{Action::Kind::send, "abcdef", {}}}, start);
    output.advance(start + milliseconds(10));
    EXPECT_EQ(line, "a");
    EXPECT_EQ(output.nextDue(), start + milliseconds(11));
}

TEST_F(PacedOutputTest, FullLineIsTriedAgainLater) {
    output.enqueue({{Action::Kind::send, "ab", {}}}, start);
    lineFull = true;
    output.advance(start);
    EXPECT_EQ(line, "");
    lineFull = false;
    output.advance(*output.nextDue());
    output.advance(*output.nextDue());
    EXPECT_EQ(line, "ab");
}

}  // namespace
}  // namespace dm::instrument
