/*
 * Lifts the soft limit only when it is below the hard limit and reports the result.
 */
#include "kbx/FileDescriptorLimit.h"

#include <sys/resource.h>

namespace kbx {

long raiseFileDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur < limit.rlim_max) {
        const rlim_t current = limit.rlim_cur;
        limit.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            limit.rlim_cur = current;
    }
    return static_cast<long>(limit.rlim_cur);
}

} // namespace kbx
