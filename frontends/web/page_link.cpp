#include "page_link.hpp"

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

}  // namespace dm::web
