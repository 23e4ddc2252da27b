#pragma once

#include "link/link_rules.hpp"

namespace dm::cli {

// How a session paces the line: the link's own choice of pace.
using Pace = ::dm::Pace;

}  // namespace dm::cli
