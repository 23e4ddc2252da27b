/*
 * Lifts the soft limit on open descriptors as far as the hard limit allows and reports the limit
 * in force with the number open.
 */
#include "posix/descriptor_limit.hpp"

#include <sys/resource.h>

#include <filesystem>
#include <limits>
#include <system_error>

namespace dm::posix {
namespace {

std::size_t openDescriptors() {
    std::error_code error;
    std::size_t count = 0;
    // An unreadable folder sets the error and ends the loop, which gives 0.
    for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end;
         !error && entry != end; entry.increment(error)) {
        ++count;
    }
    return count > 0 ? count - 1 : 0;  // less the one that lists them
}

}  // namespace

DescriptorRoom raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return {1024, openDescriptors()};
    }
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            // Taken over only on success, so that the result stays the limit really in force.
            limit = raised;
        }
    }
    const auto most = std::numeric_limits<std::size_t>::max();
    // No limit, or one beyond size_t, becomes the largest size_t.
    const std::size_t soft = limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > most
                                 ? most
                                 : static_cast<std::size_t>(limit.rlim_cur);
    return {soft, openDescriptors()};
}

}  // namespace dm::posix
