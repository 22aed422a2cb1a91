#pragma once
// Read-only data resources of a module, by integer id (RT_RCDATA on Windows).
#include "platform/module.h"

namespace platform {

// The bytes of one resource inside the loaded module: null and 0 when the
// module has no resource of that id. Not NUL-terminated.
struct ResourceData {
    const char* data = nullptr;
    int size = 0;
};

ResourceData findResource(ModuleHandle module, int id);

// The module this code is linked into: the plug-in's own instance handle on
// Windows, the table of resources embedded at build time on Linux.
ModuleHandle thisModule();

// On Linux a module handle is the address of one of these tables; the build
// generates the table of the shader files, and tests may make their own.
struct ResourceEntry {
    int id;
    const unsigned char* data;
    int size;
};

struct ResourceTable {
    const ResourceEntry* entries;
    int count;
};

} // namespace platform
