/*
 * Stores both bounds as given; contains includes both ends, and when lower exceeds upper nothing
 * is contained.
 */
#pragma once

namespace kbx {

// A closed range [lower, upper].
template <typename T>
class Range
{
public:
    Range(T lower, T upper) : lower(lower), upper(upper) {}
    virtual ~Range() = default;

    T getLower() const { return lower; }
    T getUpper() const { return upper; }
    bool contains(T value) const { return lower <= value && value <= upper; }

private:
    T lower;
    T upper;
};

} // namespace kbx
