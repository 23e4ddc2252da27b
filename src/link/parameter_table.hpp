#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "support/literals.hpp"
#include "support/text.hpp"

namespace dm {

// The instrument's ten parameters, described once: what the protocol parses
// and builds, what a profile takes, what the window's controls hold and what
// the virtual instrument accepts all come from this table.

inline constexpr std::array<TextView, 9> baudVocabulary = {
    "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200", "230400"};
inline constexpr std::array<TextView, 3> parityVocabulary = {"none", "odd", "even"};

enum class ParameterKind { baud, parity, number };

// The range a number parameter is kept within.
struct NumberLimits {
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;

    [[nodiscard]] constexpr bool holds(std::int64_t value) const {
        return value >= minimum && value <= maximum;
    }
    // The limit that a guard puts in place of `value`, the window's way: the
    // nearer limit when the value lies beyond one, none when it lies within.
    [[nodiscard]] constexpr std::optional<std::int32_t> clampOf(std::int64_t value) const {
        if (value < minimum) {
            return minimum;
        }
        if (value > maximum) {
            return maximum;
        }
        return std::nullopt;
    }
};

// The timeout and the poll interval carry no unit; the instrument takes
// whole numbers within these.
inline constexpr NumberLimits numberLimits{0, 10000};

struct Parameter {
    std::string_view key;  // as a profile spells it
    ParameterKind kind{};
    TextView label;                        // the window's label for it (GBK)
    std::span<const TextView> vocabulary;  // what a baud or parity names
    NumberLimits limits;                   // what a number may be

    [[nodiscard]] constexpr bool isNumber() const { return kind == ParameterKind::number; }
};

namespace parameter_table_detail {
constexpr Parameter baud(std::string_view key, TextView label) {
    return {key, ParameterKind::baud, label, baudVocabulary, {}};
}
constexpr Parameter parity(std::string_view key, TextView label) {
    return {key, ParameterKind::parity, label, parityVocabulary, {}};
}
constexpr Parameter number(std::string_view key, TextView label) {
    return {key, ParameterKind::number, label, {}, numberLimits};
}
}  // namespace parameter_table_detail

// Wire order: baud and parity of the device's COM1 to COM4, then timeout,
// then poll interval.
inline constexpr std::array<Parameter, 10> parameterTable = [] {
    using namespace parameter_table_detail;
    return std::array<Parameter, 10>{baud("com1.baud", literal::com1BaudLabel),
                                     parity("com1.parity", literal::com1ParityLabel),
                                     baud("com2.baud", literal::com2BaudLabel),
                                     parity("com2.parity", literal::com2ParityLabel),
                                     baud("com3.baud", literal::com3BaudLabel),
                                     parity("com3.parity", literal::com3ParityLabel),
                                     baud("com4.baud", literal::com4BaudLabel),
                                     parity("com4.parity", literal::com4ParityLabel),
                                     number("timeout", literal::timeoutLabel),
                                     number("poll_interval", literal::pollIntervalLabel)};
}();

inline constexpr std::size_t parameterCount = parameterTable.size();

// The parameters that name a vocabulary entry (the window's combo boxes).
inline constexpr std::size_t comboFieldCount =
    static_cast<std::size_t>(std::count_if(parameterTable.begin(), parameterTable.end(),
                                           [](const Parameter& p) { return !p.isNumber(); }));

// The record and the window's controls keep the vocabulary fields first.
static_assert(std::all_of(parameterTable.begin(), parameterTable.begin() + comboFieldCount,
                          [](const Parameter& p) { return !p.isNumber(); }));

// The field a profile key names; none for a key that is no parameter's.
[[nodiscard]] constexpr std::optional<std::size_t> parameterFieldOf(std::string_view key) {
    const auto* found = std::find_if(parameterTable.begin(), parameterTable.end(),
                                     [key](const Parameter& p) { return p.key == key; });
    if (found == parameterTable.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - parameterTable.begin());
}

// Whether `text` is an entry of the parameter's vocabulary, as it is spelled.
[[nodiscard]] constexpr bool isVocabularyEntry(const Parameter& parameter, TextView text) {
    return std::find(parameter.vocabulary.begin(), parameter.vocabulary.end(), text) !=
           parameter.vocabulary.end();
}

}  // namespace dm
