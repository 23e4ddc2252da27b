#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dm::cli {

// The language the program speaks to a person. Chinese is the program's own
// language (the window's texts are Chinese); English is chosen only when the
// person's locale asks for it.
enum class Language { chinese, english };

// The word of `--lang`: "zh" or "en"; none for any other word.
[[nodiscard]] std::optional<Language> languageNamed(std::string_view word);

// What the environment says of the person's language. The POSIX variables
// are none when unset; `windowsUiLanguage` is the LANGID of
// GetUserDefaultUILanguage, given by the Windows build only.
struct LocaleSettings {
    std::optional<std::string> lcAll;
    std::optional<std::string> lcMessages;
    std::optional<std::string> lang;
    std::optional<std::uint16_t> windowsUiLanguage;
};

// The variables of the running process (getenv), with the UI language the
// caller read on Windows.
[[nodiscard]] LocaleSettings localeSettingsOfProcess(
    std::optional<std::uint16_t> windowsUiLanguage = std::nullopt);

// The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty
// decides, as POSIX orders them: English when its language part is "en"
// ("en_GB.UTF-8", "en", "en_US@euro"; "English_United States.1252" as
// Windows names it), Chinese for anything else, "C" and "POSIX" included.
// With none of the three, the Windows UI language decides the same way;
// with nothing at all, Chinese.
[[nodiscard]] Language languageOfLocale(const LocaleSettings& settings);

// `--lang` when given (already checked by languageNamed), else the locale.
[[nodiscard]] Language chosenLanguage(std::optional<Language> option,
                                      const LocaleSettings& settings);

}  // namespace dm::cli
