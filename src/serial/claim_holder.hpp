#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace dm {

// The process id that a claim's file names: the decimal number at its start
// (after any white space); none when there is none or it is not positive.
[[nodiscard]] std::optional<std::int64_t> processIdIn(std::string_view text);

// The holder of a refused claim. The holder writes its process id just after
// it has taken the lock, so a refusal may come before the id is there, or
// while the file still names an earlier holder: an id counts once two
// readings a moment apart agree (and, where `isRunning` is given, such a
// process exists); otherwise the holder stays unnamed. `readId` reads the id
// that the file names now.
[[nodiscard]] std::optional<std::int64_t> agreedHolder(
    const std::function<std::optional<std::int64_t>()>& readId,
    const std::function<bool(std::int64_t)>& isRunning = {});

}  // namespace dm
