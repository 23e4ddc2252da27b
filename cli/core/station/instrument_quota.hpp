#pragma once

#include <mutex>
#include <optional>

namespace dm::cli {

// How many more instruments the production line takes: any number, or what
// is left of a limit. A port takes one when an instrument has answered on it,
// never while it waits, so that an idle port holds back no instrument that
// another port could serve, and the ports together never configure more than
// the limit. Shared by every port's thread.
class InstrumentQuota {
public:
    explicit InstrumentQuota(std::optional<int> limit) : left_(limit) {}

    // false: the limit was reached, on this port or another.
    [[nodiscard]] bool reserve();
    // Nothing is left to reserve.
    [[nodiscard]] bool spent() const;

private:
    mutable std::mutex lock_;
    std::optional<int> left_;  // none: no limit
};

}  // namespace dm::cli
