#include "page_link.hpp"

#include <array>
#include <cstdio>

extern "C" {
// engine_library.js
void dm_js_tell_page(const char* json, int length);
int dm_js_wait_for_page(double timeoutMs);

// Called back by dm_js_wait_for_page for each event.
__attribute__((used)) void dm_web_page_event(int event, int control, int value, const char* payload,
                                             int length) {
    dm::web::dispatchPageEvent(static_cast<dm::web::PageEvent>(event), control, value,
                               std::string_view(payload, static_cast<std::size_t>(length)));
}
}

namespace dm::web {

void tellPage(std::string_view json) {
    dm_js_tell_page(json.data(), static_cast<int>(json.size()));
}

bool waitForPage(double timeoutMs) { return dm_js_wait_for_page(timeoutMs) != 0; }

std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            std::array<char, 8> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\u%04x", byte);
            out += escaped.data();
        } else {
            out += c;
        }
    }
    return out + '"';
}

}  // namespace dm::web
