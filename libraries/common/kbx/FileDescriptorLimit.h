#pragma once

namespace kbx {

// Raises the process's soft limit of open file descriptors to its hard limit,
// so that many clients at once do not exhaust the usual 1024. Returns the
// soft limit in force afterwards.
long raiseFileDescriptorLimit();

} // namespace kbx
