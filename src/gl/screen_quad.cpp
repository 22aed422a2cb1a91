/*
 * Turns integer ramps into per-vertex texture coordinates and draws them as one quad that covers
 * the viewport. The arithmetic happens once, when a set is filled; apply only hands pointers to
 * the client arrays. Call apply before draw, because draw sets up no state of its own.
 */
#include "gl/screen_quad.h"

#include "gl/entry_points.h"
#include "gl/exception.h"

namespace {

// Clip-space corners: bottom left, bottom right, top right, top left.
const float corners[8] = {-1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f};

} // namespace

ScreenQuad::ScreenQuad(int width, int height) : viewport{0, 0, width, height}
{
    for (TexCoordSet& set : sets) {
        set.horizontalExtent = width;
        set.verticalExtent = height;
    }
}

void ScreenQuad::setTexCoords(int index, const TexCoordRamp& s, const TexCoordRamp& t,
                              const TexCoordRamp& p, const TexCoordRamp& q)
{
    if (index < 0 || index >= setCount)
        throw GL::Exception();
    TexCoordSet& set = sets[index];
    const TexCoordRamp* ramps[4] = {&s, &t, &p, &q};

    // All four components are computed before the set is touched, so a throw leaves it as it was.
    float values[4][2]; // lo, hi per component
    for (int c = 0; c < 4; ++c) {
        const TexCoordRamp& ramp = *ramps[c];
        const int n = ramp.axis == 0 ? set.horizontalExtent : set.verticalExtent;
        const int extent = ramp.extent != 0 ? ramp.extent : n;
        const float divisor = static_cast<float>(ramp.scale) * static_cast<float>(extent);
        if (divisor == 0.0f)
            throw GL::Exception();
        const float step = static_cast<float>(ramp.step);
        const float offset = static_cast<float>(ramp.offset) + 0.5f;
        // Fragment j is interpolated at (j + 0.5) / n between the edges, so the edges lie half a
        // step outside the first and last samples. With n = 2, extent 8, offset 1, step 4 and
        // scale 1 they are -0.5 / 8 and 7.5 / 8, and the two fragments get 1.5 / 8 and 5.5 / 8.
        values[c][0] = (offset - step / 2.0f) / divisor;
        values[c][1] = (offset + (static_cast<float>(n) - 0.5f) * step) / divisor;
    }
    for (int c = 0; c < 4; ++c) {
        const float lo = values[c][0], hi = values[c][1];
        // Vertices: 0 bottom left, 1 bottom right, 2 top right, 3 top left.
        const bool horizontal = ramps[c]->axis == 0;
        const float perVertex[4] = {lo, horizontal ? hi : lo, hi, horizontal ? lo : hi};
        for (int v = 0; v < 4; ++v)
            set.coordinates[v * 4 + c] = perVertex[v];
    }
    set.enabled = true;
}

void ScreenQuad::apply() const
{
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, corners);
    for (int i = 0; i < setCount; ++i) {
        GL::glClientActiveTexture(GL_TEXTURE0 + i);
        if (sets[i].enabled) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(4, GL_FLOAT, 0, sets[i].coordinates);
        } else {
            // An earlier quad may have left this array enabled with a pointer into its own sets,
            // which the draw would then read.
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
}

void ScreenQuad::draw() const
{
    glDrawArrays(GL_QUADS, 0, 4);
}
