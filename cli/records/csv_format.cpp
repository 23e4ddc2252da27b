/*
 * Writes records as CSV text and splits such a line into fields again. csvLine() builds on
 * csvText(), which passes strings through csvField(); csvFields() undoes that quoting.
 */
#include "csv_format.hpp"

#include <cstdio>

namespace dm::records {

// The text 5" pipe becomes "5"" pipe", while text without special characters is returned
// unchanged.
std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    return quoted + '"';
}

std::string csvText(const Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return csvField(*text);
    }
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    if (const auto* real = std::get_if<double>(&value)) {
        // Three decimals whatever the value: 1.5 is written as 1.500.
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", *real);
        return text;
    }
    return "";
}

std::string csvHeader() {
    std::string line;
    for (const Column& column : recordColumns()) {
        if (!line.empty()) {
            line += ',';
        }
        line += column.name;
    }
    return line + "\r\n";
}

std::string csvLine(const std::vector<Value>& values) {
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        line += csvText(values[i]);
    }
    return line + "\r\n";
}

std::vector<std::string> csvFields(std::string_view line) {
    // A line cut at its LF still ends in the CR that csvLine() wrote.
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    // Starts with one field, so an empty line gives one empty field and a,, gives three.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes a doubled quote is one character and a single one ends the quoting, so
            // "a,""b""",c gives a,"b" and c.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

}  // namespace dm::records
