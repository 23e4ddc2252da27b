#pragma once

#include <string_view>

namespace dm::literal {

// Every caption, label and message of the tool as its exact GBK bytes.
// The readable form of each stands beside it in literals.def.
#define DM_LITERAL(name, utf8, gbk) inline constexpr std::string_view name{gbk, sizeof(gbk) - 1};
#include "support/literals.def"
#undef DM_LITERAL

// The prefix of every item in the PC's port list.
inline constexpr std::string_view portItemPrefix = "COM";

}  // namespace dm::literal
