#pragma once
// The index of a frei0r parameter by its name, for the tests.
#include "frei0r/parameters.h"

#include <gtest/gtest.h>

#include <cstring>

inline int parameterIndex(const char* name)
{
    for (int i = 0; i < parameterCount(); ++i)
        if (std::strcmp(parameterInfo(i)->name, name) == 0)
            return i;
    ADD_FAILURE() << "no parameter " << name;
    return -1;
}
