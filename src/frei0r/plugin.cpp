// The frei0r entry points of vyr_denoiser.so.
#include "frei0r/parameters.h"
#include "frei0r/plugin_instance.h"

// The header declares the entry points without C linkage of its own.
extern "C" {
#include <frei0r.h>
}
#include <new>

namespace {

PluginInstance* pluginInstance(f0r_instance_t instance)
{
    return static_cast<PluginInstance*>(instance);
}

int frei0rType(ParameterKind kind)
{
    // Text leaves the switch for the final return, so a value outside the enumerators is also
    // reported as a string.
    switch (kind) {
    case ParameterKind::Boolean: return F0R_PARAM_BOOL;
    case ParameterKind::Number: return F0R_PARAM_DOUBLE;
    case ParameterKind::Text: break;
    }
    return F0R_PARAM_STRING;
}

} // namespace

extern "C" {

int f0r_init()
{
    // No module-wide setup happens here; each instance builds its own filter in f0r_construct.
    return 1;
}

void f0r_deinit() {}

void f0r_get_plugin_info(f0r_plugin_info_t* info)
{
    if (!info)
        return;
    info->name = "vyr_denoiser";
    info->author = "Vyr Studio";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_BGRA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = 2;
    info->minor_version = 5;
    info->num_params = parameterCount();
    info->explanation = "Vyr Denoiser 2.5: temporal+spatial video noise reduction with automatic "
                        "noise measurement, or an edge-preserving bilateral filter";
}

void f0r_get_param_info(f0r_param_info_t* info, int index)
{
    const ParameterInfo* parameter = parameterInfo(index);
    // An index outside the table leaves the host's struct untouched.
    if (!info || !parameter)
        return;
    info->name = parameter->name;
    info->type = frei0rType(parameter->kind);
    info->explanation = parameter->explanation;
}

f0r_instance_t f0r_construct(unsigned int width, unsigned int height)
{
    // Rows of 32-bit pixels whose pitch and size the filter addresses in 32 bits.
    if (width == 0 || height == 0 || width > 32768 || height > 32768)
        return nullptr;
    // The constructor can throw, and no exception may cross the C interface into the host, so a
    // failure becomes a null instance.
    try {
        return new PluginInstance(width, height);
    } catch (...) {
        return nullptr;
    }
}

void f0r_destruct(f0r_instance_t instance)
{
    // Deleting null does nothing, so the null from a failed f0r_construct may be passed here.
    delete pluginInstance(instance);
}

void f0r_set_param_value(f0r_instance_t instance, f0r_param_t value, int index)
{
    if (instance)
        pluginInstance(instance)->setParameter(value, index);
}

void f0r_get_param_value(f0r_instance_t instance, f0r_param_t value, int index)
{
    // For the text parameter the host receives a pointer into the instance's own command string,
    // which stays valid only until that command changes or the instance is destroyed.
    if (instance)
        pluginInstance(instance)->getParameter(value, index);
}

void f0r_update(f0r_instance_t instance, double time, const uint32_t* in, uint32_t* out)
{
    // The time matters: a frame that does not follow the previous one restarts the run. A null
    // instance leaves the output unwritten.
    if (instance)
        pluginInstance(instance)->update(time, in, out);
}

void f0r_update2(f0r_instance_t instance, double time, const uint32_t* in, const uint32_t*,
                 const uint32_t*, uint32_t* out)
{
    // A filter has one input, so the two extra frames are ignored.
    f0r_update(instance, time, in, out);
}

} // extern "C"
