/*
 * Checks how a quad turns ramps into vertex coordinates, first by arithmetic alone and then by
 * drawing. The arithmetic tests redo the interpolation by hand and expect fragment j to receive
 * (offset + j * step + 0.5) / (scale * extent). Two of the drawing tests sample a texture whose
 * bytes hold each texel's own column and row, so the pixels read back name the texel that was
 * addressed. There the target is bound and the quad applied before the program is made current and
 * the quad drawn.
 */
#include "gl/screen_quad.h"

#include "gl/exception.h"
#include "render_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using gltest::ramp;

// The coordinate that fragment j along the ramp's axis receives when the
// vertex values are interpolated over the viewport.
float interpolated(const TexCoordSet& set, int component, int axis, int j)
{
    // Vertices 0 and 2 are opposite corners, so they hold the low and high ends on either axis;
    // each vertex has four components. With ends 0 and 1 and n = 4, fragment 1 gets 1.5 / 4 =
    // 0.375.
    const float lo = set.coordinates[0 * 4 + component];
    const float hi = set.coordinates[2 * 4 + component];
    const int n = axis == 0 ? set.horizontalExtent : set.verticalExtent;
    return lo + (hi - lo) * (float(j) + 0.5f) / float(n);
}

TEST(ScreenQuad, RampsAddressTexelCentres)
{
    struct Case {
        const char* name;
        int width, height;
        TexCoordRamp r;
        int extent; // E as the formula uses it
    };
    // An extent of 0 falls back to the quad's size along the axis, as in "row below", where the
    // height 6 is the divisor. In "fourth column plus 3", fragments 0 and 3 get 3.5 / 16 and 15.5
    // / 16.
    const Case cases[] = {
        {"own texel", 16, 4, ramp(0, 16), 16},
        {"own extent", 16, 4, ramp(0, 0), 16},
        {"every fourth column", 4, 4, ramp(0, 16, 0, 4), 16},
        {"fourth column plus 3", 4, 4, ramp(0, 16, 3, 4), 16},
        {"left neighbour", 16, 4, ramp(0, 16, -1), 16},
        {"row below", 8, 6, ramp(1, 0, -1), 6},
        {"rows of a taller texture", 8, 3, ramp(1, 12, 2, 2), 12},
        {"scaled", 8, 8, ramp(0, 8, 1, 1, 4), 8},
        {"one fragment wide", 1, 5, ramp(0, 9, 4), 9},
        {"one fragment high", 5, 1, ramp(1, 3, -1), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenQuad quad(c.width, c.height);
        const TexCoordRamp zero = ramp(0, 1);
        quad.setTexCoords(5, c.r, zero, zero, zero);
        const TexCoordSet& set = quad.texCoordSet(5);
        EXPECT_TRUE(set.enabled);
        const int n = c.r.axis == 0 ? c.width : c.height;
        for (int j = 0; j < n; ++j) {
            const float expected = (float(c.r.offset) + float(j) * float(c.r.step) + 0.5f) /
                                   float(c.r.scale * c.extent);
            EXPECT_NEAR(interpolated(set, 0, c.r.axis, j), expected, 1e-6f) << "fragment " << j;
        }
        // The low value sits on the left (axis 0) or bottom (other) vertices.
        const float* v = set.coordinates;
        // The two vertices on a side must agree, or the coordinate would also change along the
        // other axis.
        if (c.r.axis == 0) {
            EXPECT_EQ(v[0 * 4], v[3 * 4]);
            EXPECT_EQ(v[1 * 4], v[2 * 4]);
        } else {
            EXPECT_EQ(v[0 * 4], v[1 * 4]);
            EXPECT_EQ(v[2 * 4], v[3 * 4]);
        }
    }
}

TEST(ScreenQuad, ComponentsAreIndependent)
{
    ScreenQuad quad(4, 2);
    quad.setTexCoords(0, ramp(0, 4), ramp(1, 2), ramp(0, 8, 1, 2), ramp(1, 4, 0, 2));
    const TexCoordSet& set = quad.texCoordSet(0);
    // Vertex 2 is the top right corner: every component at its high end.
    EXPECT_FLOAT_EQ(set.coordinates[2 * 4 + 0], 1.0f);
    EXPECT_FLOAT_EQ(set.coordinates[2 * 4 + 1], 1.0f);
    // The ends lie half a step outside the outer fragment centres: fragment 3 is at 7.5, so the
    // right edge is at 8.5 and the result is 1.0625. A value above 1 is correct here.
    EXPECT_FLOAT_EQ(set.coordinates[2 * 4 + 2], (1.0f + 0.5f + 3.5f * 2.0f) / 8.0f);
    EXPECT_FLOAT_EQ(set.coordinates[2 * 4 + 3], (0.5f + 1.5f * 2.0f) / 4.0f);
    // Vertex 0, bottom left: every component at its low end.
    EXPECT_FLOAT_EQ(set.coordinates[0 * 4 + 0], 0.0f);
    // Half a step of 2 below the first centre, 1.5, leaves 0.5, so this end is 0.0625.
    EXPECT_FLOAT_EQ(set.coordinates[0 * 4 + 2], (1.0f + 0.5f - 1.0f) / 8.0f);
    for (int k = 1; k < ScreenQuad::setCount; ++k)
        EXPECT_FALSE(quad.texCoordSet(k).enabled);
}

TEST(ScreenQuad, RejectsAZeroDivisorAndABadSet)
{
    ScreenQuad quad(4, 4);
    const TexCoordRamp fine = ramp(0, 4);
    EXPECT_THROW(quad.setTexCoords(0, ramp(0, 4, 0, 1, 0), fine, fine, fine), GL::Exception);
    EXPECT_THROW(quad.setTexCoords(8, fine, fine, fine, fine), GL::Exception);
    EXPECT_THROW(quad.setTexCoords(-1, fine, fine, fine, fine), GL::Exception);
    // An empty quad can be made, but extent 0 takes its width as the divisor, which is 0 as well,
    // so the ramp is refused.
    ScreenQuad empty(0, 4);
    EXPECT_THROW(empty.setTexCoords(0, ramp(0, 0), fine, fine, fine), GL::Exception);
    // The refused calls for set 0 must not leave it switched on.
    EXPECT_FALSE(quad.texCoordSet(0).enabled);
}

class ScreenQuadDraw : public gltest::RenderTest {};

TEST_F(ScreenQuadDraw, ApplySwitchesUnfilledSetsOff)
{
    ScreenQuad quad(4, 4);
    const TexCoordRamp r = ramp(0, 4);
    quad.setTexCoords(1, r, r, r, r);
    quad.setTexCoords(6, r, r, r, r);
    // Leave every array on first, as an earlier pass might.
    for (int i = 0; i < 8; ++i) {
        // The array switch acts on the selected client unit, so the unit is chosen before each
        // call.
        GL::glClientActiveTexture(GL_TEXTURE0 + i);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    quad.apply();
    GLint clientActive = 0;
    // apply() ends with unit 7 selected, so code that touches a coordinate array afterwards has to
    // select its own unit first, as the loop below does.
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &clientActive);
    EXPECT_EQ(clientActive, GLint(GL_TEXTURE0 + 7));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 4);
    EXPECT_EQ(viewport[3], 4);
    EXPECT_EQ(glIsEnabled(GL_VERTEX_ARRAY), GL_TRUE);
    for (int i = 0; i < 8; ++i) {
        GL::glClientActiveTexture(GL_TEXTURE0 + i);
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_COORD_ARRAY) == GL_TRUE, i == 1 || i == 6) << "unit " << i;
    }
}

// One pass with four coordinate sets and four outputs: set k addresses column
// 4j + k of a texture four times as wide, and the rows one to one.
TEST_F(ScreenQuadDraw, StepFourSetsGatherFourColumns)
{
    const int width = 4, height = 3;
    auto source = indexTexture(4 * width, height);
    GLSL::Program gather = program("#version 120\n"
                                   "#extension GL_ARB_draw_buffers : enable\n"
                                   "uniform sampler2D source;\n"
                                   "void main() {\n"
                                   "    gl_FragData[0] = texture2D(source, gl_TexCoord[0].st);\n"
                                   "    gl_FragData[1] = texture2D(source, gl_TexCoord[1].st);\n"
                                   "    gl_FragData[2] = texture2D(source, gl_TexCoord[2].st);\n"
                                   "    gl_FragData[3] = texture2D(source, gl_TexCoord[3].st);\n"
                                   "}\n");
    const Sampler sampler = gather.addSampler("source");
    RenderTarget target(Texture2D::Format(TextureFormat::rgba8, width, height), 4);
    ScreenQuad quad(width, height);
    // For k = 2, fragment 1 gets (2 + 4 + 0.5) / 16, the centre of column 6. The last two ramps
    // fill components the shader does not read.
    for (int k = 0; k < 4; ++k)
        quad.setTexCoords(k, ramp(0, 4 * width, k, 4), ramp(1, 0), ramp(0, 1), ramp(0, 1));

    target.bind();
    GL::glDrawBuffers(4, colourAttachmentList);
    quad.apply();
    gather.use();
    gather.bindTexture(sampler, *source);
    quad.draw();

    for (int k = 0; k < 4; ++k) {
        const std::vector<uint8_t> bytes = read(target, k, width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = &bytes[(size_t(y) * width + x) * 4];
                // Blue is the source column, which reaches 4 * 3 + 3 = 15 and fits a byte; green
                // is the row and would show a vertical flip.
                EXPECT_EQ(p[0], 4 * x + k) << "set " << k << " at " << x << "," << y;
                EXPECT_EQ(p[1], y);
                EXPECT_EQ(p[2], 200);
                EXPECT_EQ(p[3], 255);
            }
    }
}

// Offset -1 reads the left (or lower) neighbour; the first fragment's
// coordinate lies outside the texture and clamping gives the edge texel.
TEST_F(ScreenQuadDraw, NegativeOffsetReadsTheNeighbourAndClamps)
{
    const int width = 6, height = 5;
    auto source = indexTexture(width, height);
    GLSL::Program copy =
        program("#version 120\n"
                "uniform sampler2D source;\n"
                "void main() { gl_FragColor = texture2D(source, gl_TexCoord[0].st); }\n");
    const Sampler sampler = copy.addSampler("source");
    RenderTarget target(Texture2D::Format(TextureFormat::rgba8, width, height), 1);
    ScreenQuad quad(width, height);
    // With width 6, fragments 0 and 1 get -0.5 / 6 and 0.5 / 6, so both read column 0, and
    // fragment 5 reads column 4.
    quad.setTexCoords(0, ramp(0, 0, -1), ramp(1, 0, -1), ramp(0, 1), ramp(0, 1));

    target.bind();
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    quad.apply();
    copy.use();
    copy.bindTexture(sampler, *source);
    quad.draw();

    const std::vector<uint8_t> bytes = read(target, 0, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &bytes[(size_t(y) * width + x) * 4];
            EXPECT_EQ(p[0], std::max(x - 1, 0)) << x << "," << y;
            EXPECT_EQ(p[1], std::max(y - 1, 0)) << x << "," << y;
        }
}

} // namespace
