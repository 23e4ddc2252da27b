#pragma once

#include <string>
#include <string_view>

namespace dm::web {

// A JSON string literal of UTF-8 text: the page's messages are JSON.
[[nodiscard]] std::string jsonString(std::string_view utf8);

}  // namespace dm::web
