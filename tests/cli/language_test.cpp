/*
 * Checks how the display language is chosen and how messages are built in Chinese and English. An
 * explicit option outranks the locale settings; without one, those settings decide, and whatever
 * is not recognised as English gives Chinese. The message tests fill both texts of a pattern from
 * one set of arguments, and the last test covers the cutting of quoted text.
 */
#include "language/language.hpp"

#include <gtest/gtest.h>

#include "language/message_format.hpp"
#include "language/messages.hpp"
#include "language/texts.hpp"

namespace dm::cli {
namespace {

// The cases give settings in the order LC_ALL, LC_MESSAGES, LANG, Windows UI language, so the
// position of a value decides its rank.
struct LocaleCase {
    std::string name;
    LocaleSettings settings;
    Language expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LocaleCase; otherwise a failure prints raw bytes.
void PrintTo(const LocaleCase& locale, std::ostream* out) { *out << locale.name; }

class LocaleTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleTest, EnglishOnlyWhenTheLocaleSaysEnglish) {
    EXPECT_EQ(languageOfLocale(GetParam().settings), GetParam().expected);
}

constexpr auto zh = Language::chinese;
constexpr auto en = Language::english;
// Windows keeps the primary language in the low ten bits: 0x0409 and 0x0809 both give 0x09, while
// 0x0804 gives 0x04.
constexpr std::uint16_t englishUs = 0x0409;
constexpr std::uint16_t englishUk = 0x0809;
constexpr std::uint16_t chineseSimplified = 0x0804;

// The first setting that is not empty decides alone: "C" in LC_MESSAGES gives Chinese even with an
// English LANG after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleTest,
    testing::Values(
        LocaleCase{"nothing_set", {}, zh},
        LocaleCase{"lang_english", {{}, {}, "en_US.UTF-8", {}}, en},
        LocaleCase{"lang_bare_en", {{}, {}, "en", {}}, en},
        LocaleCase{"lang_with_modifier", {{}, {}, "en_IE@euro", {}}, en},
        LocaleCase{"lang_chinese", {{}, {}, "zh_CN.UTF-8", {}}, zh},
        LocaleCase{"lang_c", {{}, {}, "C", {}}, zh},
        LocaleCase{"lang_c_utf8", {{}, {}, "C.UTF-8", {}}, zh},
        LocaleCase{"lang_posix", {{}, {}, "POSIX", {}}, zh},
        LocaleCase{"lang_german", {{}, {}, "de_DE.UTF-8", {}}, zh},
        LocaleCase{"lang_eng_is_not_en", {{}, {}, "eng", {}}, zh},
        LocaleCase{"lc_all_wins", {"zh_CN.UTF-8", "en_US.UTF-8", "en_US.UTF-8", {}}, zh},
        LocaleCase{"lc_messages_before_lang", {{}, "en_GB.UTF-8", "zh_CN.UTF-8", {}}, en},
        LocaleCase{"c_messages_before_english_lang", {{}, "C", "en_US.UTF-8", {}}, zh},
        LocaleCase{"empty_is_unset", {"", "", "en_US.UTF-8", {}}, en},
        LocaleCase{"windows_name", {{}, {}, "English_United States.1252", {}}, en},
        LocaleCase{"windows_ui_english", {{}, {}, {}, englishUs}, en},
        LocaleCase{"windows_ui_english_uk", {{}, {}, {}, englishUk}, en},
        LocaleCase{"windows_ui_chinese", {{}, {}, {}, chineseSimplified}, zh},
        LocaleCase{"variable_before_windows_ui", {{}, {}, "C", englishUs}, zh}),
    [](const auto& info) { return info.param.name; });

TEST(Language, TheOptionTakesZhOrEnAndOverridesTheLocale) {
    EXPECT_EQ(languageNamed("zh"), zh);
    EXPECT_EQ(languageNamed("en"), en);
    // The match is exact, so another case, a longer word or a trailing blank gives no language.
    for (const char* word : {"", "EN", "english", "zh-CN", "en ", "fr"}) {
        EXPECT_FALSE(languageNamed(word)) << '"' << word << '"';
    }
    const LocaleSettings english{{}, {}, "en_US.UTF-8", {}};
    EXPECT_EQ(chosenLanguage(zh, english), zh);
    EXPECT_EQ(chosenLanguage(std::nullopt, english), en);
}

TEST(MessageFormat, FillsPlaceholdersInOrderAndNeverReadsAnArgumentAsAPattern) {
    constexpr Message<3> sample{"参数“{}”的值“{}”：{}", "\"{}\" = \"{}\": {}"};
    // The second argument holds a placeholder of its own: if filled text were scanned again, the
    // third argument would land inside it.
    const BilingualText text = fill(sample, "com1.baud", "{}%s%n", fill(message::directory));
    EXPECT_EQ(text.chinese, "参数“com1.baud”的值“{}%s%n”：文件夹");
    EXPECT_EQ(text.english, "\"com1.baud\" = \"{}%s%n\": a directory");
    EXPECT_EQ(fill(Language::english, message::tooDeep, 16), "nested deeper than 16 levels");
    EXPECT_EQ(text.in(Language::chinese), text.chinese);
}

TEST(MessageFormat, ListsFollowTheLanguage) {
    const std::array<std::string_view, 3> words = {"none", "odd", "even"};
    const BilingualText list = listOf(words);
    EXPECT_EQ(list.chinese, "none、odd、even");
    EXPECT_EQ(list.english, "none, odd, even");
}

}  // namespace
}  // namespace dm::cli

namespace dm::cli {
namespace {

// A text quoted in a message is cut after it is escaped: a byte that is not
// UTF-8 is shown as four characters, so cutting first would let a run of
// such bytes grow a message past any limit.
TEST(Shortened, CutsTheEscapedTextWithAnEscapeCountedAsOneCharacter) {
    EXPECT_EQ(shortened(std::string(300, '\xaa'), 3), "\\xaa\\xaa\\xaa…");
    EXPECT_EQ(shortened("ab\ncd", 3), "ab\\x0a…");
    // The limit counts characters, not bytes: each of these takes three bytes in UTF-8, yet two of
    // them fit a limit of 2.
    EXPECT_EQ(shortened("短短的", 2), "短短…");
    EXPECT_EQ(shortened("abc", 3), "abc");
}

}  // namespace
}  // namespace dm::cli
