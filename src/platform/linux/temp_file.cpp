/*
 * Makes an empty, uniquely named file in TMPDIR, or in /tmp when that is unset or empty, and
 * removes files by path.
 */
#include "platform/temp_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace platform {

bool createTemporaryFile(const char* prefix, char (&path)[kMaxPath])
{
    path[0] = '\0';
    const char* directory = std::getenv("TMPDIR");
    if (!directory || !*directory)
        directory = "/tmp";
    char pattern[kMaxPath];
    const int length = std::snprintf(pattern, sizeof pattern, "%s/%sXXXXXX", directory, prefix);
    // snprintf answers the uncut length, so 260 or more means that the path did not fit.
    if (length < 0 || length >= static_cast<int>(sizeof pattern))
        return false;
    const int fd = mkstemp(pattern);
    if (fd < 0)
        return false;
    close(fd);
    // The extra byte is the terminator, which length does not count.
    std::memcpy(path, pattern, static_cast<size_t>(length) + 1);
    return true;
}

void deleteFile(const char* path)
{
    if (path && *path)
        unlink(path);
}

} // namespace platform
