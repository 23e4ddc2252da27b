#include "serial/claim_holder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using Id = std::optional<std::int64_t>;

TEST(ClaimHolder, ReadsTheProcessIdAtTheStartOfTheFile) {
    const struct {
        std::string_view text;
        Id id;
    } cases[] = {
        {"                1234\n", 1234},  // as a holder on Linux writes it
        {"1234\r\n", 1234},                // and on Windows
        {"", std::nullopt},
        {"    ", std::nullopt},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"x12", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dm::processIdIn(c.text), c.id) << c.text;
    }
}

// The readings a file gives one after another; the last one stays.
auto readingsOf(std::vector<Id> readings) {
    return [readings, next = std::size_t{0}]() mutable {
        const Id id = readings[std::min(next, readings.size() - 1)];
        ++next;
        return id;
    };
}

TEST(ClaimHolder, NamesAHolderOnlyOnceTwoReadingsAgree) {
    // Not written yet, then an earlier holder's id, then the holder's own.
    EXPECT_EQ(dm::agreedHolder(readingsOf({std::nullopt, 7, 8, 8})), 8);
    EXPECT_EQ(dm::agreedHolder(readingsOf({std::nullopt})), std::nullopt);

    std::vector<Id> changing;
    changing.reserve(100);
    for (int i = 0; i < 100; ++i) {
        changing.emplace_back(i + 1);
    }
    EXPECT_EQ(dm::agreedHolder(readingsOf(changing)), std::nullopt);

    const auto running = [](std::int64_t id) { return id == 8; };
    EXPECT_EQ(dm::agreedHolder(readingsOf({7}), running), std::nullopt);
    EXPECT_EQ(dm::agreedHolder(readingsOf({8}), running), 8);
}

}  // namespace
