#pragma once

namespace kbx {

// Counts one call in progress for the lifetime of the object, so that a
// procedure can tell how many calls of its kind are under way (nested in
// event loops or not) and refuse one more.
template <typename Counter>
class ScopedCount
{
public:
    explicit ScopedCount(Counter& counter) : counter(counter) { ++counter; }
    ~ScopedCount() { --counter; }

    ScopedCount(const ScopedCount&) = delete;
    ScopedCount& operator=(const ScopedCount&) = delete;

private:
    Counter& counter;
};

} // namespace kbx
