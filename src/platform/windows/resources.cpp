#include "platform/resources.h"

#include <windows.h>

namespace platform {

ResourceData findResource(ModuleHandle module, int id)
{
    ResourceData found;
    HMODULE instance = static_cast<HMODULE>(module);
    // No module has no resources (FindResource would search the program's).
    if (!instance)
        return found;
    HRSRC resource = FindResourceW(instance, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));
    if (!resource)
        return found;
    found.size = static_cast<int>(SizeofResource(instance, resource));
    if (HGLOBAL loaded = LoadResource(instance, resource))
        found.data = static_cast<const char*>(LockResource(loaded));
    return found;
}

ModuleHandle thisModule()
{
    // The module that holds this function: the plug-in DLL when linked into it.
    HMODULE instance = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &instance);
    return instance;
}

} // namespace platform
