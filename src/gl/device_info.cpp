/*
 * Writes labelled text lines that identify the primary displays and the OpenGL driver. Every line
 * passes through writeLine, which flushes it at once, so the lines already written survive a later
 * crash in the process.
 */
#include "gl/device_info.h"

#include "platform/gl_api.h"

namespace GL {

namespace {

void writeLine(std::ostream& log, const char* label, const char* text)
{
    // glGetString returns null on error, and streaming a null char pointer is undefined, so the
    // label then stands alone.
    log << label << (text ? text : "") << '\n';
    log.flush();
}

const char* glString(GLenum name)
{
    return reinterpret_cast<const char*>(glGetString(name));
}

} // namespace

void writeDisplayDevices(std::ostream& log, const std::vector<platform::DisplayDevice>& devices)
{
    for (const platform::DisplayDevice& device : devices) {
        // Tests one bit, since other state flags may be set too.
        if (!(device.stateFlags & platform::displayDevicePrimary))
            continue;
        writeLine(log, "Device ID: ", device.id.c_str());
        writeLine(log, "Device Name: ", device.name.c_str());
        writeLine(log, "Device String: ", device.description.c_str());
    }
}

void writeDeviceInfo(std::ostream& log)
{
    writeDisplayDevices(log, platform::displayDevices());
    writeLine(log, "OpenGL Vendor: ", glString(GL_VENDOR));
    writeLine(log, "OpenGL Renderer: ", glString(GL_RENDERER));
    writeLine(log, "OpenGL Version: ", glString(GL_VERSION));
}

} // namespace GL
