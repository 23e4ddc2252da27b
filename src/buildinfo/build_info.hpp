#pragma once

#include <string>
#include <string_view>

namespace dm::buildinfo {

// What every program says about its own build.

// The project's version, x.y.z: one number for every program and package.
extern const std::string_view version;
// The commit the program was built from: 12 hex digits of its hash, with
// "-dirty" after them when the checkout had uncommitted changes, or
// "unknown" where there was no commit to ask (a copy of the sources).
extern const std::string_view commit;
// The application's AppStream ID, which is also its desktop entry's name.
extern const std::string_view applicationId;

// "<version> (commit <commit>)": a program's answer to --version, after its
// own name.
[[nodiscard]] std::string versionLine();

}  // namespace dm::buildinfo
