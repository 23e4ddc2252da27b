#pragma once

#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "serial/port_claims.hpp"
#include "serial/port_enumerator.hpp"

namespace dm::web {

// The ports this tab was granted. Web Serial has no COM numbers: the page
// numbers each granted port once for the tab's life, and the name carries
// that number in parentheses as every port list's names do.
class GrantedPorts final : public PortEnumerator {
public:
    std::vector<Text> presentFriendlyNames() override { return names_; }
    // The page's list: "number\tname\n" for each port.
    void replace(std::string_view list);

private:
    std::vector<Text> names_;
};

// One program per port within the tab; another tab or program is kept off
// the port by the browser, which opens a port for one page only.
class TabPortClaims final : public PortClaims {
public:
    ClaimResult claim(std::int32_t comNumber) override;

private:
    class Claim;
    std::set<std::int32_t> claimed_;
};

}  // namespace dm::web
