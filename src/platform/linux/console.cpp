/*
 * Sends failure texts to std::cerr, which flushes after each output operation.
 */
#include "platform/console.h"

#include <iostream>

namespace platform {

std::ostream& failureOutput()
{
    return std::cerr;
}

} // namespace platform
