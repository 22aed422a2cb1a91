/*
 * Lists the display devices by asking Windows for index 0, 1, 2 and so on until it answers that
 * there is none.
 */
#include "platform/display_devices.h"

#include <windows.h>

namespace platform {

std::vector<DisplayDevice> displayDevices()
{
    std::vector<DisplayDevice> devices;
    for (DWORD index = 0;; ++index) {
        DISPLAY_DEVICEA device = {};
        // Windows needs the structure's size filled in before the call.
        device.cb = sizeof(device);
        if (!EnumDisplayDevicesA(nullptr, index, &device, 0))
            break;
        DisplayDevice entry;
        entry.id = device.DeviceID;
        entry.name = device.DeviceName;
        entry.description = device.DeviceString;
        entry.stateFlags = device.StateFlags;
        devices.push_back(std::move(entry));
    }
    return devices;
}

} // namespace platform
