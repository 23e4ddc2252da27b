#pragma once

#include <mutex>
#include <optional>

namespace dm::cli {

// How many more instruments the production line takes: any number, or what
// is left of a limit. A port reserves one before it waits for an instrument
// and gives it back when none came, so that the ports together never touch
// more instruments than the limit. Shared by every port's thread.
class InstrumentQuota {
public:
    explicit InstrumentQuota(std::optional<int> limit) : left_(limit) {}

    [[nodiscard]] bool reserve();
    void giveBack();
    // Nothing is left to reserve.
    [[nodiscard]] bool spent() const;

private:
    mutable std::mutex lock_;
    std::optional<int> left_;  // none: no limit
};

}  // namespace dm::cli
