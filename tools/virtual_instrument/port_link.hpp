#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "posix/private_folder.hpp"

namespace dm::instrument {

// The link "comN" in the port link folder that makes the terminal a port of
// the setup tool. Removed on destruction, unless it no longer leads to the
// terminal (someone else has taken the number since).
class PortLink {
public:
    // `comNumber` none: the lowest number whose link is missing or dangling
    // (left by an instrument that did not stop cleanly). A given number is
    // taken only when its link is missing or dangling. The folder is made
    // with mode 0700 where missing, and must be private (posix::privateFolder).
    // none when no link could be made; `error` says why.
    static std::optional<PortLink> create(const std::filesystem::path& folder,
                                          const std::string& target,
                                          std::optional<std::int32_t> comNumber,
                                          std::string& error);

    PortLink(PortLink&& other) noexcept;
    PortLink& operator=(PortLink&&) = delete;
    PortLink(const PortLink&) = delete;
    ~PortLink();

    std::int32_t comNumber() const { return comNumber_; }
    const std::filesystem::path& path() const { return path_; }
    void remove();

private:
    PortLink(posix::SharedFolder folder, std::string name, std::string target,
             std::int32_t comNumber);

    posix::SharedFolder folder_;
    std::string name_;
    std::filesystem::path path_;
    std::string target_;
    std::int32_t comNumber_;
};

}  // namespace dm::instrument
