/*
 * Hands out standard output as the stream for failure messages.
 */
#include "platform/console.h"

#include <iostream>

namespace platform {

std::ostream& failureOutput()
{
    return std::cout;
}

} // namespace platform
