/*
 * Builds the tool's error texts: a file name and a cause are joined into a ToolError, and what
 * gets printed is escaped first so that it stays on one line.
 */
#include "tool_error.h"

#include <cstdio>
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

std::string printable(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, so UTF-8 names stay readable; 0x7f (DEL) is escaped.
        if (u >= 0x20 && u != 0x7f) {
            out += c;
            continue;
        }
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            // Holds four characters and the terminating null: byte 0x1b becomes \x1b.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            out += hex;
        }
        }
    }
    return out;
}

void say(const std::string& line)
{
    std::fprintf(stderr, "vyr-denoise: %s\n", printable(line).c_str());
}
