/*
 * Checks the text that describes display devices and the OpenGL driver, first with a made-up
 * device list and then with a live context.
 */
#include "gl/device_info.h"

#include "gl_test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(DeviceInfo, OnlyPrimaryDevicesAreNamed)
{
    // Only the first entry has bit 0x4, and only its three lines are written; 0x1 or 0x8 alone is
    // not enough.
    std::vector<platform::DisplayDevice> devices = {
        {"PCI\\VEN_0001&DEV_0002", "\\\\.\\DISPLAY1", "First Adapter", 0x1 | 0x4},
        {"PCI\\VEN_0003&DEV_0004", "\\\\.\\DISPLAY2", "Second Adapter", 0x1},
        {"", "\\\\.\\DISPLAY3", "Mirror", 0x8},
    };
    std::ostringstream log;
    GL::writeDisplayDevices(log, devices);
    EXPECT_EQ(log.str(), "Device ID: PCI\\VEN_0001&DEV_0002\n"
                         "Device Name: \\\\.\\DISPLAY1\n"
                         "Device String: First Adapter\n");

    // Without bit 0x4 on any entry the output is empty, with no heading left over.
    devices[0].stateFlags = 0x1;
    std::ostringstream none;
    GL::writeDisplayDevices(none, devices);
    EXPECT_EQ(none.str(), "");
}

class DeviceInfoTest : public gltest::GLTest {};

// glGetString needs a current context, which the fixture provides for both the call under test and
// the expected text.
TEST_F(DeviceInfoTest, IdentificationLinesFollowTheDevices)
{
    std::ostringstream log;
    GL::writeDeviceInfo(log);
    std::ostringstream devices;
    GL::writeDisplayDevices(devices, platform::displayDevices());
    auto text = [](GLenum name) {
        return std::string(reinterpret_cast<const char*>(glGetString(name)));
    };
    EXPECT_EQ(log.str(), devices.str() + "OpenGL Vendor: " + text(GL_VENDOR) + "\n" +
                             "OpenGL Renderer: " + text(GL_RENDERER) + "\n" +
                             "OpenGL Version: " + text(GL_VERSION) + "\n");
}

} // namespace
