/*
 * Decides whether the program speaks Chinese or English. An explicit choice wins; otherwise the
 * locale variables are tried in order, then the Windows UI language, and Chinese is what remains.
 * Reading the environment is kept apart from deciding, so the decision depends only on the
 * settings passed in.
 */
#include "language/language.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace dm::cli {

namespace {

// LANG_ENGLISH, the primary language in the low ten bits of a LANGID.
constexpr std::uint16_t primaryLanguageMask = 0x3ff;
constexpr std::uint16_t primaryLanguageEnglish = 0x09;

bool isEnglishLocaleName(std::string_view name) {
    // With no separator find_first_of gives npos, and substr then keeps the whole name: "en" stays
    // "en", "en_GB.UTF-8" becomes "en".
    const std::string_view language = name.substr(0, name.find_first_of("_.@"));
    std::string lower(language);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "en" || lower == "english";
}

std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

std::optional<Language> languageNamed(std::string_view word) {
    if (word == "zh") {
        return Language::chinese;
    }
    if (word == "en") {
        return Language::english;
    }
    return std::nullopt;
}

LocaleSettings localeSettingsOfProcess(std::optional<std::uint16_t> windowsUiLanguage) {
    return {environmentVariable("LC_ALL"), environmentVariable("LC_MESSAGES"),
            environmentVariable("LANG"), windowsUiLanguage};
}

Language languageOfLocale(const LocaleSettings& settings) {
    // The first non-empty variable settles it even when it is not English: LC_ALL=C with
    // LANG=en_US gives Chinese.
    for (const auto* variable : {&settings.lcAll, &settings.lcMessages, &settings.lang}) {
        if (*variable && !(*variable)->empty()) {
            return isEnglishLocaleName(**variable) ? Language::english : Language::chinese;
        }
    }
    // The mask drops the region: 0x0409 and 0x0809 both leave 0x09, English, while 0x0804 leaves
    // 0x04.
    if (settings.windowsUiLanguage &&
        (*settings.windowsUiLanguage & primaryLanguageMask) == primaryLanguageEnglish) {
        return Language::english;
    }
    return Language::chinese;
}

Language chosenLanguage(std::optional<Language> option, const LocaleSettings& settings) {
    return option.value_or(languageOfLocale(settings));
}

}  // namespace dm::cli
