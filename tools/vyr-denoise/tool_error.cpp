/*
 * Builds the texts of failures: the file or stream name, a colon and the cause, thrown as a
 * ToolError.
 */
#include "tool_error.h"

#include <cstring>

std::string describeFile(const std::string& name, bool output)
{
    if (name == "-")
        return output ? "standard output" : "standard input";
    return name;
}

void fail(const std::string& name, bool output, const std::string& cause)
{
    throw ToolError(describeFile(name, output) + ": " + cause);
}

std::string systemError(int error)
{
    return std::strerror(error);
}
