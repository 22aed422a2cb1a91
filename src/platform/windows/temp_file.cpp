#include "platform/temp_file.h"

#include <windows.h>

namespace platform {

bool createTemporaryFile(const char* prefix, char (&path)[kMaxPath])
{
    path[0] = '\0';
    char directory[MAX_PATH];
    const DWORD length = GetTempPathA(MAX_PATH, directory);
    // GetTempFileNameA takes folders of up to MAX_PATH - 14 characters, room
    // for the name it adds; beyond that there is no log (the system need not
    // check the length itself).
    if (length == 0 || length > MAX_PATH - 14)
        return false;
    // Number 0: the system picks a unique one and creates the file.
    if (GetTempFileNameA(directory, prefix, 0, path) == 0) {
        path[0] = '\0';
        return false;
    }
    return true;
}

void deleteFile(const char* path)
{
    if (path && *path)
        DeleteFileA(path);
}

} // namespace platform
