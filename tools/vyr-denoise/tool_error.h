#pragma once
// Every failure the tool reports ends up as one line on stderr; this carries
// that line (file name and cause) up to main.
#include <stdexcept>
#include <string>

struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "NAME: cause", with "-" shown as the stream it stands for.
std::string describeFile(const std::string& name, bool output);
[[noreturn]] void fail(const std::string& name, bool output, const std::string& cause);
// The text of errno.
std::string systemError(int error);

// The text with its control characters written out ("\n", "\t", "\x1b"),
// so that a name that holds them keeps a message on one line.
std::string printable(const std::string& text);
// Prints "vyr-denoise: LINE" on stderr, as one line.
void say(const std::string& line);
