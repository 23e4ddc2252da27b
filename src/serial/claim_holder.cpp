#include "serial/claim_holder.hpp"

#include <charconv>
#include <chrono>
#include <thread>

namespace dm {

std::optional<std::int64_t> processIdIn(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    std::int64_t id = 0;
    const auto [stop, error] = std::from_chars(text.data() + start, text.data() + text.size(), id);
    if (error != std::errc{} || id <= 0) {
        return std::nullopt;
    }
    return id;
}

std::optional<std::int64_t> agreedHolder(const std::function<std::optional<std::int64_t>()>& readId,
                                         const std::function<bool(std::int64_t)>& isRunning) {
    constexpr int attempts = 25;
    constexpr auto moment = std::chrono::milliseconds(2);
    std::optional<std::int64_t> earlier = readId();
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::this_thread::sleep_for(moment);
        const std::optional<std::int64_t> now = readId();
        if (now && now == earlier && (!isRunning || isRunning(*now))) {
            return now;
        }
        earlier = now;
    }
    return std::nullopt;
}

}  // namespace dm
