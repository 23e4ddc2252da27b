#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "language/language.hpp"

namespace dm::cli {

// A text for a person in both languages, one of which is shown.
struct BilingualText {
    std::string chinese;
    std::string english;

    [[nodiscard]] const std::string& in(Language language) const {
        return language == Language::english ? english : chinese;
    }
    bool operator==(const BilingualText&) const = default;
};

// One text of the catalog: Chinese and English side by side, each with `N`
// placeholders "{}" that are filled in order. Checked when it is compiled:
// a message lacking a language, or whose two languages differ in their
// placeholders, does not compile.
template <std::size_t N>
class Message {
public:
    consteval Message(std::string_view chinese, std::string_view english)
        : chinese_(chinese), english_(english) {
        if (chinese.empty() || english.empty() || placeholders(chinese) != N ||
            placeholders(english) != N) {
            throw "a message has both languages, each with the same number of placeholders";
        }
    }

    [[nodiscard]] constexpr std::string_view in(Language language) const {
        return language == Language::english ? english_ : chinese_;
    }

private:
    static constexpr std::size_t placeholders(std::string_view text) {
        std::size_t count = 0;
        for (std::size_t at = text.find("{}"); at != std::string_view::npos;
             at = text.find("{}", at + 2)) {
            ++count;
        }
        return count;
    }

    std::string_view chinese_;
    std::string_view english_;
};

// What fills a placeholder: a text that is the same in both languages (a
// key, a value, a path, a number, a text of the window, which stays Chinese)
// or words of the catalog, which follow the language.
class Argument {
public:
    Argument(std::string_view same) : chinese_(same), english_(same) {}
    Argument(const std::string& same) : chinese_(same), english_(same) {}
    Argument(const char* same) : chinese_(same), english_(same) {}
    template <std::integral Number>
    requires(!std::same_as<Number, bool> && !std::same_as<Number, char>) Argument(Number number)
        : chinese_(std::to_string(number)), english_(chinese_) {}
    Argument(const BilingualText& words) : chinese_(words.chinese), english_(words.english) {}
    Argument(const Message<0>& words)
        : chinese_(words.in(Language::chinese)), english_(words.in(Language::english)) {}

    [[nodiscard]] std::string_view in(Language language) const {
        return language == Language::english ? english_ : chinese_;
    }

private:
    std::string chinese_;
    std::string english_;
};

// The pattern with its placeholders replaced by the arguments, in order.
// The arguments are copied as they are, never read as patterns themselves.
[[nodiscard]] std::string filledIn(std::string_view pattern, std::span<const Argument> arguments,
                                   Language language);

template <std::size_t N, typename... Arguments>
requires(sizeof...(Arguments) == N) [[nodiscard]] BilingualText
    fill(const Message<N>& message, const Arguments&... arguments) {
    const std::array<Argument, N> filled{Argument(arguments)...};
    return {filledIn(message.in(Language::chinese), filled, Language::chinese),
            filledIn(message.in(Language::english), filled, Language::english)};
}

template <std::size_t N, typename... Arguments>
requires(sizeof...(Arguments) == N) [[nodiscard]] std::string
    fill(Language language, const Message<N>& message, const Arguments&... arguments) {
    const std::array<Argument, N> filled{Argument(arguments)...};
    return filledIn(message.in(language), filled, language);
}

// Words in a list: "a、b、c" in Chinese, "a, b, c" in English.
[[nodiscard]] BilingualText listOf(std::span<const std::string_view> words);

}  // namespace dm::cli
