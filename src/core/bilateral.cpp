/*
 * Answers a query with 0 and false, skipping a null `value`.
 */
#include "core/bilateral.h"

bool Bilateral::query(int32_t* value, int32_t)
{
    if (value)
        *value = 0;
    return false;
}
