#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

// Truncation toward zero into int32 that is defined for every double: values
// beyond the int32 range saturate, NaN gives 0. Within range it is exactly the
// C++ conversion, so ordinary inputs keep their documented results.
inline int32_t saturatingTruncate(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
