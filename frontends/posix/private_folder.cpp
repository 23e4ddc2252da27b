/*
 * Makes folders that only the user can change, and finds the user's base folders to make them in.
 * The one-argument privateFolder splits a path into an existing base and the parts below it, then
 * hands both to the three-argument one. That one checks the base, then makes and checks one level
 * at a time with folderProblem, stopping at the first problem.
 */
#include "posix/private_folder.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace dm::posix {
namespace {

// Why `folder` is not one that only its owner can change, with the owners and
// writers `rule` allows; empty when it is.
std::string folderProblem(const std::filesystem::path& folder, BaseFolder rule) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        return folder.string() + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        return folder.string() + " is not a folder";
    }
    const bool systemsAllowed = rule == BaseFolder::usersOrSystems;
    // Root's ownership is accepted only under usersOrSystems; the effective user id decides who
    // the user is.
    if (status.st_uid != ::geteuid() && !(systemsAllowed && status.st_uid == 0)) {
        return folder.string() + " belongs to another user";
    }
    const bool writableByOthers = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool sticky = (status.st_mode & S_ISVTX) != 0;
    // Under usersOrSystems a root folder of mode 1777 passes thanks to its sticky bit, while mode
    // 0777 is refused.
    if (writableByOthers && !(systemsAllowed && sticky)) {
        return folder.string() + " is writable by other users";
    }
    return {};
}

}  // namespace

PrivateFolder privateFolder(const std::filesystem::path& base, const std::filesystem::path& below,
                            BaseFolder rule) {
    if (std::string problem = folderProblem(base, rule); !problem.empty()) {
        return {std::nullopt, std::move(problem)};
    }
    std::filesystem::path folder = base;
    for (const auto& part : below) {
        folder /= part;
        // mkdir, not create_directories: the folder is private from its first
        // moment, and one made by someone else is found below, not used.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            return {std::nullopt, "cannot make " + folder.string() + ": " + std::strerror(errno)};
        }
        // The looser rule covers the base alone: each folder below must be the user's own.
        // Checking before going deeper means nothing is made inside a folder that failed.
        if (std::string problem = folderProblem(folder, BaseFolder::usersOwn); !problem.empty()) {
            return {std::nullopt, std::move(problem)};
        }
    }
    return {folder, {}};
}

PrivateFolder privateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path target = std::filesystem::absolute(folder, error).lexically_normal();
    if (error) {
        return {std::nullopt, folder.string() + ": " + error.message()};
    }
    if (!target.has_filename()) {
        target = target.parent_path();  // "/a/b/" names "/a/b"
    }
    // The climb starts at the parent, so the target itself is always held to usersOwn, even when
    // it exists. With only /tmp present, "/tmp/a/b" gives base "/tmp" and below "a/b".
    std::filesystem::path base = target.parent_path();
    while (base != base.root_path() && !std::filesystem::exists(base, error)) {
        base = base.parent_path();
    }
    return privateFolder(base, target.lexically_relative(base), BaseFolder::usersOrSystems);
}

UserFolders userFolders() {
    UserFolders folders;
    // Testing the first character rejects an empty value as well as a relative path, which would
    // depend on the working directory.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && *runtime == '/') {
        folders.runtime = runtime;
    }
    // An unset, empty or relative HOME falls through to the passwd entry.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        folders.home = home;
    } else if (const passwd* entry = ::getpwuid(::geteuid());
               entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir == '/') {
        folders.home = entry->pw_dir;
    }
    return folders;
}

}  // namespace dm::posix
