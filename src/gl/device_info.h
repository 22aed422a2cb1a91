#pragma once
// The identification lines of the diagnostic log.
#include "platform/display_devices.h"

#include <ostream>
#include <vector>

namespace GL {

// Three lines per primary display device, then the OpenGL vendor, renderer and
// version. The shared context must be current.
void writeDeviceInfo(std::ostream& log);

// The device part alone: three lines for each device flagged primary.
void writeDisplayDevices(std::ostream& log, const std::vector<platform::DisplayDevice>& devices);

} // namespace GL
