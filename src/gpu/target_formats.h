#pragma once
// A construction-time check that this driver can render into a format, so
// that a GPU denoiser whose targets would be incomplete stays absent instead
// of failing when a run starts.

// Makes a small render target of the internal format with that many
// attachments and drops it. Throws GL::Exception when the driver cannot render
// to it. The shared context must be current.
void probeRenderTarget(int internalFormat, int attachments);
