#include "gpu/target_formats.h"

#include "gl/render_target.h"

void probeRenderTarget(int internalFormat, int attachments)
{
    // The target throws GL::Exception itself when it is not complete.
    RenderTarget target(Texture2D::Format(internalFormat, 4, 2), attachments);
}
