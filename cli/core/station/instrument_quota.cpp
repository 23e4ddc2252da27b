/*
 * Counts down a shared limit under a lock, so that two threads cannot both take the last
 * instrument.
 */
#include "station/instrument_quota.hpp"

namespace dm::cli {

bool InstrumentQuota::reserve() {
    const std::lock_guard held(lock_);
    if (!left_) {
        return true;
    }
    if (*left_ <= 0) {
        return false;
    }
    --*left_;
    return true;
}

bool InstrumentQuota::spent() const {
    const std::lock_guard held(lock_);
    return left_ && *left_ <= 0;
}

}  // namespace dm::cli
