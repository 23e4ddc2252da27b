/*
 * Keeps what tellPage sends in told and answers waits through onWait, false without one.
 */
#include "scripted_page.hpp"
#include "page_link.hpp"

namespace dm::web {

void tellPage(std::string_view json) { scripted::told.emplace_back(json); }

bool waitForPage(double /*timeoutMs*/) { return scripted::onWait && scripted::onWait(); }

}  // namespace dm::web
