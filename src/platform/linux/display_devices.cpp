#include "platform/display_devices.h"

namespace platform {

// There is no display adapter to name under the surfaceless EGL platform.
std::vector<DisplayDevice> displayDevices()
{
    return {};
}

} // namespace platform
