// Preloaded into the tool, makes every folder look like one on a file system
// that makes no files without a name: an openat() with O_TMPFILE fails with
// EOPNOTSUPP, as it does there, so that the hidden temporary file serves.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/types.h>

typedef int (*OpenAt)(int, const char*, int, ...);

static int openWithout(const char* name, int dir, const char* path, int flags, va_list args)
{
    const mode_t mode =
        (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const OpenAt real = (OpenAt)dlsym(RTLD_NEXT, name);
    return real(dir, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = openWithout("openat", dir, path, flags, args);
    va_end(args);
    return fd;
}

int openat64(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = openWithout("openat64", dir, path, flags, args);
    va_end(args);
    return fd;
}
