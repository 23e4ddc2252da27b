#include "buildinfo/build_info.hpp"

#include "dualmaster_build_commit.h"
#include "dualmaster_version.h"

namespace dm::buildinfo {

// Only this file sees the commit, so a new commit recompiles this file alone.
const std::string_view version = DM_VERSION_TEXT;
const std::string_view commit = DM_BUILD_COMMIT;
const std::string_view applicationId = DM_APPLICATION_ID;

std::string versionLine() { return std::string(version) + " (commit " + std::string(commit) + ")"; }

}  // namespace dm::buildinfo
