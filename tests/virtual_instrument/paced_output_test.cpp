/*
 * Tests the output that releases a reply at the pace of a serial line, here 1000 µs a byte.
 * Actions are queued with a start time, nextDue tells when to call again, and advance does what is
 * due at the time it is given and returns false once the line is to be hung up. The times are
 * computed from a fixed start, so nothing sleeps, and the bytes land in a string through a
 * callback that can be told to accept fewer than offered.
 */
#include "paced_output.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace dm::instrument {
namespace {

using Clock = PacedOutput::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

class PacedOutputTest : public testing::Test {
protected:
    // The line takes at most `room` bytes a call (all when room is unset).
    PacedOutput output{microseconds(1000), [this](std::string_view bytes) {
                           const std::size_t taken = std::min(bytes.size(), room);
                           line.append(bytes.substr(0, taken));
                           return taken;
                       }};
    std::string line;
    std::size_t room = std::string::npos;
    Clock::time_point start = Clock::now();
};

TEST_F(PacedOutputTest, ARunGoesOutWholeWhenItsLastByteWouldLeave) {
    EXPECT_FALSE(output.nextDue());
    output.enqueue({{Action::Kind::send, "abc", {}}}, start);
    EXPECT_EQ(output.nextDue(), start);
    // This call starts the run and writes nothing. Three bytes of 1000 µs each make it due 3000 µs
    // later, and one microsecond less is still too early.
    EXPECT_TRUE(output.advance(start));
    EXPECT_EQ(line, "");
    EXPECT_EQ(output.nextDue(), start + microseconds(3000));
    EXPECT_TRUE(output.advance(start + microseconds(2999)));
    EXPECT_EQ(line, "");
    EXPECT_TRUE(output.advance(start + microseconds(3000)));
    EXPECT_EQ(line, "abc");
    EXPECT_TRUE(output.idle());
}

TEST_F(PacedOutputTest, PausesAndThenHangsUp) {
    output.enqueue({{Action::Kind::send, "a", {}},
                    {Action::Kind::pause, {}, milliseconds(100)},
                    {Action::Kind::send, "b", {}},
                    {Action::Kind::hangUp, {}, {}}},
                   start);
    EXPECT_TRUE(output.advance(start));
    EXPECT_TRUE(output.advance(start + milliseconds(50)));
    EXPECT_EQ(line, "a");
    // The pause counts from when "a" was due at 1 ms, not from the late call at 50 ms that wrote
    // it: 1 ms + 100 ms = 101 ms.
    EXPECT_EQ(output.nextDue(), start + microseconds(101'000));
    EXPECT_TRUE(output.advance(start + microseconds(101'000)));
    EXPECT_EQ(line, "a");
    EXPECT_FALSE(output.advance(start + microseconds(102'000))) << "once b is on the wire";
    EXPECT_EQ(line, "ab");
}

// A process that ran late moves the whole run, opening no gap inside it.
TEST_F(PacedOutputTest, ALateStartTakesUpThePaceFromNow) {
    output.enqueue({{Action::Kind::send, "abcdef", {}}}, start);
    EXPECT_TRUE(output.advance(start + milliseconds(10)));
    EXPECT_EQ(line, "");
    // The run was taken up at 10 ms, and six bytes take 6 ms, so it is due at 16 ms and not at 6
    // ms.
    EXPECT_EQ(output.nextDue(), start + milliseconds(16));
    EXPECT_TRUE(output.advance(start + milliseconds(90)));
    EXPECT_EQ(line, "abcdef");
}

TEST_F(PacedOutputTest, WhatAFullLineLeavesIsTriedAgainLater) {
    output.enqueue({{Action::Kind::send, "abc", {}}}, start);
    room = 1;
    EXPECT_TRUE(output.advance(start));
    // The callback takes one byte of the three; the other two stay queued, so nextDue still has a
    // value to read.
    EXPECT_TRUE(output.advance(*output.nextDue()));
    EXPECT_EQ(line, "a");
    room = 0;
    // A line that takes nothing is no failure: advance still returns true and the rest is kept for
    // another try.
    EXPECT_TRUE(output.advance(*output.nextDue()));
    EXPECT_EQ(line, "a");
    room = std::string::npos;
    EXPECT_TRUE(output.advance(*output.nextDue()));
    EXPECT_EQ(line, "abc");
    EXPECT_TRUE(output.idle());
}

}  // namespace
}  // namespace dm::instrument
