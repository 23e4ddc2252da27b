#pragma once

#include <functional>
#include <string>
#include <vector>

// The page's side of page_link.hpp for the tests: what the engine told the
// page, and what the page does when the engine waits.
namespace dm::web::scripted {

inline std::vector<std::string> told;
// Runs at each wait for the page (a wait then returns at once); whether it
// delivered an event.
inline std::function<bool()> onWait;

}  // namespace dm::web::scripted
