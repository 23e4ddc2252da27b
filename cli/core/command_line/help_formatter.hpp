#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>

#include "language/language.hpp"

namespace dm::cli {

// CLI11's help in one language: its own words ("Usage", "OPTIONS",
// "REQUIRED", ...) from the help's catalog, each heading followed by the
// language's colon, and the columns kept by the width a terminal gives each
// character (a Chinese one takes two), not by its bytes.
class HelpFormatter final : public CLI::Formatter {
public:
    explicit HelpFormatter(Language language);

    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override;
    std::string make_option(const CLI::Option* option, bool isPositional) const override;

private:
    Language language_;
};

// The columns a terminal gives a UTF-8 text: two for each character of the
// East Asian scripts and their full-width punctuation, one for the others.
[[nodiscard]] std::size_t displayColumns(std::string_view utf8);

}  // namespace dm::cli
