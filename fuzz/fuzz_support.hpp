#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace dm::fuzz {

// A broken property: say which, and abort, so that libFuzzer keeps the input
// as a finding.
[[noreturn]] inline void fail(const char* property) {
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

inline void require(bool holds, const char* property) {
    if (!holds) {
        fail(property);
    }
}

// A fuzz input read as fields separated by zero bytes. A text of the core
// never holds a zero byte, so every field is a text; numbers are written in
// decimal, which keeps the seeds readable. Missing fields read as empty.
class Fields {
public:
    Fields(const std::uint8_t* data, std::size_t size) {
        const std::string_view input(reinterpret_cast<const char*>(data), size);
        std::size_t start = 0;
        for (std::size_t zero = input.find('\0'); zero != std::string_view::npos;
             zero = input.find('\0', start)) {
            fields_.push_back(input.substr(start, zero - start));
            start = zero + 1;
        }
        fields_.push_back(input.substr(start));
    }

    std::size_t count() const { return fields_.size(); }

    std::string_view text(std::size_t index) const {
        return index < fields_.size() ? fields_[index] : std::string_view();
    }

    // The field as a decimal number; 0 when it is none or out of range.
    template <typename Integer = std::int32_t>
    Integer number(std::size_t index) const {
        const std::string_view field = text(index);
        Integer value = 0;
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
        (void)end;
        return error == std::errc{} ? value : 0;
    }

    // The fields from `first` on, as they came.
    std::vector<std::string_view> from(std::size_t first) const {
        return first < fields_.size()
                   ? std::vector<std::string_view>(fields_.begin() + static_cast<long>(first),
                                                   fields_.end())
                   : std::vector<std::string_view>();
    }

private:
    std::vector<std::string_view> fields_;
};

}  // namespace dm::fuzz
