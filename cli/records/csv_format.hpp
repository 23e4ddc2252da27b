#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "record.hpp"

namespace dm::records {

// RFC 4180: a field holding a comma, a quote or a line end is quoted, its
// quotes doubled; lines end in CRLF, as spreadsheets expect.
[[nodiscard]] std::string csvField(std::string_view text);
[[nodiscard]] std::string csvText(const Value& value);  // none: an empty field
[[nodiscard]] std::string csvHeader();
[[nodiscard]] std::string csvLine(const std::vector<Value>& values);
// The fields of one line (without its line end); quoted fields unquoted.
[[nodiscard]] std::vector<std::string> csvFields(std::string_view line);

}  // namespace dm::records
