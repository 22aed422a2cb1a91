/*
 * Finds a resource by walking the table that the module handle points to; a null handle or an
 * unknown id gives the empty result.
 */
#include "platform/resources.h"

namespace platform {

// Generated at build time from the shader id table.
extern const ResourceTable embeddedResources;

ResourceData findResource(ModuleHandle module, int id)
{
    ResourceData found;
    const auto* table = static_cast<const ResourceTable*>(module);
    if (!table)
        return found;
    for (int i = 0; i < table->count; ++i) {
        if (table->entries[i].id == id) {
            found.data = reinterpret_cast<const char*>(table->entries[i].data);
            found.size = table->entries[i].size;
            break;
        }
    }
    return found;
}

ModuleHandle thisModule()
{
    // The handle is a plain void*, so const is dropped here and put back by findResource.
    return const_cast<ResourceTable*>(&embeddedResources);
}

} // namespace platform
