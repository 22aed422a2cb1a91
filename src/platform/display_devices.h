#pragma once
// The display devices of the system, as the diagnostic log names them.
#include <string>
#include <vector>

namespace platform {

struct DisplayDevice {
    std::string id;
    std::string name;
    std::string description;
    unsigned stateFlags = 0;
};

// The state-flag bit of the primary display device.
constexpr unsigned displayDevicePrimary = 4;

// Every display device in enumeration order (Windows); none on Linux.
std::vector<DisplayDevice> displayDevices();

} // namespace platform
