#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "support/text.hpp"

namespace dm {

// Positions are 1-based; -1 means not found.

// First occurrence of `pattern` in `text` at or after `start` (0 counts as 1),
// matched at any byte.
int findText(TextView text, TextView pattern, int start = 1, bool ignoreCase = false);

// Fills `items` with the non-empty pieces of `text` cut at `separator` (empty
// counts as ","), stepping over double-byte characters; `limit` 0 is no limit.
int splitText(TextView text, TextView separator, int limit, std::vector<Text>& items);

// The bytes between the first `left` and the next `right`, or "<错误>".
Text textBetween(TextView text, TextView left, TextView right, int startAdjust = 0,
                 int lengthAdjust = 0);

// Case-sensitive, double-byte-aware search used by textBetween.
int findMarker(TextView text, TextView marker, std::optional<int> start = std::nullopt);

// `count` bytes of `text` from the 1-based `startPosition`.
Text midText(TextView text, int startPosition, int count);

// Leading decimal number, full-width forms folded to ASCII; wraps at 32 bits.
std::int32_t textToInteger(TextView text);

// The same reading as textToInteger, but saturating at the 64-bit range
// instead of wrapping, for callers that must tell a huge number from a small.
std::int64_t textToSaturatedInteger(TextView text);

}  // namespace dm
