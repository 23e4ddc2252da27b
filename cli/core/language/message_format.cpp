/*
 * Fills placeholders by position and joins words into bilingual lists. Patterns are scanned once
 * from left to right, so inserted text is not searched for placeholders.
 */
#include "language/message_format.hpp"

namespace dm::cli {

std::string filledIn(std::string_view pattern, std::span<const Argument> arguments,
                     Language language) {
    std::string text;
    std::size_t next = 0;
    std::size_t start = 0;
    for (std::size_t at = pattern.find("{}"); at != std::string_view::npos;
         at = pattern.find("{}", start)) {
        text.append(pattern.substr(start, at - start));
        // When arguments run out, a remaining placeholder becomes nothing; fill rules this out by
        // matching the counts at compile time.
        if (next < arguments.size()) {
            text.append(arguments[next++].in(language));
        }
        start = at + 2;
    }
    text.append(pattern.substr(start));
    return text;
}

BilingualText listOf(std::span<const std::string_view> words) {
    BilingualText list;
    for (const std::string_view word : words) {
        // Both texts grow together, so testing one decides both separators.
        if (!list.chinese.empty()) {
            list.chinese += "、";
            list.english += ", ";
        }
        list.chinese += word;
        list.english += word;
    }
    return list;
}

}  // namespace dm::cli
