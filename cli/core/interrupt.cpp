/*
 * Holds the one interrupt flag that every caller shares, initially false.
 */
#include "interrupt.hpp"

namespace dm::cli {

std::atomic<bool>& interruptRequest() {
    static std::atomic<bool> request{false};
    static_assert(std::atomic<bool>::is_always_lock_free);
    return request;
}

}  // namespace dm::cli
