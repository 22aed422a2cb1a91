/*
 * Draws into framebuffers, reads the pixels back and counts live driver objects to pin down how
 * render targets, textures and the upload buffer behave. A drawing test binds the target, chooses
 * its draw buffers, applies the quad, makes the program current, draws, and then reads the
 * attachments as bytes. The lifetime tests note the object counts first and compare them after a
 * scope ends or a constructor throws.
 */
#include "gl/render_target.h"

#include "gl/exception.h"
#include "render_test_support.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

namespace {

using gltest::ramp;

class RenderTargetTest : public gltest::RenderTest {};

TEST_F(RenderTargetTest, ReadBackGivesBlueGreenRedAlphaBytes)
{
    // The four values differ, so swapped channels cannot pass, and they are exact in 8 bits: 0.2 x
    // 255 = 51, 0.4 x 255 = 102, 0.6 x 255 = 153.
    GLSL::Program constant = program("#version 120\n"
                                     "void main() { gl_FragColor = vec4(0.2, 0.4, 0.6, 1.0); }\n");
    const int width = 3, height = 2;
    RenderTarget target(Texture2D::Format(TextureFormat::rgba8, width, height), 1);
    ScreenQuad quad(width, height);
    target.bind();
    // Draw buffers are state of the framebuffer object that is bound, so this has to follow
    // bind().
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    quad.apply();
    constant.use();
    quad.draw();

    const std::vector<uint8_t> bytes = read(target, 0, width, height);
    for (int i = 0; i < width * height; ++i) {
        EXPECT_EQ(bytes[4 * i + 0], 153);
        EXPECT_EQ(bytes[4 * i + 1], 102);
        EXPECT_EQ(bytes[4 * i + 2], 51);
        EXPECT_EQ(bytes[4 * i + 3], 255);
    }
}

TEST_F(RenderTargetTest, AttachmentsShareTheFormatAndAreReadOneByOne)
{
    // Each output has its own colour, so an attachment read under the wrong index shows; the third
    // has alpha 0 to prove that alpha is really read.
    GLSL::Program three = program("#version 120\n"
                                  "#extension GL_ARB_draw_buffers : enable\n"
                                  "void main() {\n"
                                  "    gl_FragData[0] = vec4(1.0, 0.0, 0.0, 1.0);\n"
                                  "    gl_FragData[1] = vec4(0.0, 1.0, 0.0, 1.0);\n"
                                  "    gl_FragData[2] = vec4(0.0, 0.0, 1.0, 0.0);\n"
                                  "}\n");
    RenderTarget target(Texture2D::Format(TextureFormat::rgba32f, 2, 2), 3);
    EXPECT_EQ(target.attachmentCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(target.texture(i).format().internalFormat, TextureFormat::rgba32f);
        EXPECT_EQ(target.texture(i).format().width, 2);
    }
    ScreenQuad quad(2, 2);
    target.bind();
    GL::glDrawBuffers(3, colourAttachmentList);
    quad.apply();
    three.use();
    quad.draw();
    // Rows are in read-back order, blue first: the red of output 0 becomes 0, 0, 255, 255. The
    // float 1.0 arrives as byte 255.
    const uint8_t expected[3][4] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint8_t> bytes = read(target, i, 2, 2);
        // One pixel is enough, since the shader gives the whole quad the same colour.
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(bytes[b], expected[i][b]) << "attachment " << i << " byte " << b;
    }
    EXPECT_EQ(colourAttachmentList[0], unsigned(GL_COLOR_ATTACHMENT0_EXT));
    EXPECT_EQ(colourAttachmentList[3], unsigned(GL_COLOR_ATTACHMENT3_EXT));
}

TEST_F(RenderTargetTest, DestroyingDeletesTheFramebufferAndItsTextures)
{
    const int textures = gltest::liveTextures();
    const int framebuffers = gltest::liveFramebuffers();
    GLuint framebuffer = 0;
    GLuint names[3] = {};
    {
        RenderTarget target(Texture2D::Format(TextureFormat::rgba8, 8, 4), 3);
        framebuffer = target.framebufferId();
        for (int i = 0; i < 3; ++i)
            names[i] = target.texture(i).textureId();
        EXPECT_EQ(gltest::liveTextures(), textures + 3);
        EXPECT_EQ(gltest::liveFramebuffers(), framebuffers + 1);
        // Starts at a value that is no framebuffer name, so a query that writes nothing cannot
        // pass for 0.
        GLint bound = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
        EXPECT_EQ(bound, 0) << "construction binds framebuffer 0 again";

        // The move hands the names over and leaves the source empty. Both objects are destroyed at
        // the end of the scope, so a source that kept its names would delete them a second time.
        RenderTarget moved(std::move(target));
        EXPECT_EQ(target.framebufferId(), 0u);
        EXPECT_EQ(target.attachmentCount(), 0);
        EXPECT_EQ(moved.framebufferId(), framebuffer);
    }
    EXPECT_EQ(GL::glIsFramebufferEXT(framebuffer), GL_FALSE);
    for (GLuint name : names)
        EXPECT_EQ(glIsTexture(name), GL_FALSE);
    EXPECT_EQ(gltest::liveTextures(), textures);
    EXPECT_EQ(gltest::liveFramebuffers(), framebuffers);
}

// Objects whose context cannot be made current are given up: their names are
// forgotten, not deleted in whatever context is current.
TEST_F(RenderTargetTest, GivenUpObjectsKeepTheirNames)
{
    GLuint framebuffer = 0;
    GLuint names[2] = {};
    GLuint program = 0;
    {
        auto target =
            std::make_unique<RenderTarget>(Texture2D::Format(TextureFormat::rgba8, 8, 4), 2);
        GLSL::Program constant =
            this->program("#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n");
        framebuffer = target->framebufferId();
        for (int i = 0; i < 2; ++i)
            names[i] = target->texture(i).textureId();
        program = constant.programId();
        // Declared last, so it is the first to go at the closing brace; constant is destroyed
        // after it and takes the normal path. With this line above constant, the program would be
        // given up too and its check would fail.
        GL::GiveUpObjects givingUp;
        target.reset();
    }
    // The program went after the scope: deleted as usual.
    EXPECT_EQ(GL::glIsProgram(program), GL_FALSE);
    EXPECT_EQ(GL::glIsFramebufferEXT(framebuffer), GL_TRUE);
    for (GLuint name : names)
        EXPECT_EQ(glIsTexture(name), GL_TRUE);
    // Nothing owns these names any more, so the test deletes them itself, or they would stay in
    // the context.
    GL::glDeleteFramebuffersEXT(1, &framebuffer);
    glDeleteTextures(2, names);
}

TEST_F(RenderTargetTest, IncompleteTargetThrowsAndLeavesNothing)
{
    struct Case {
        const char* name;
        int width, height, attachments;
    };
    const Case cases[] = {{"no attachment", 4, 4, 0}, {"empty image", 0, 4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int textures = gltest::liveTextures();
        const int framebuffers = gltest::liveFramebuffers();
        // The caller gets no object to destroy, so whatever was created before the throw has to be
        // released during construction; the two counts below check that.
        EXPECT_THROW(
            RenderTarget(Texture2D::Format(TextureFormat::rgba8, c.width, c.height), c.attachments),
            GL::Exception);
        EXPECT_EQ(gltest::liveTextures(), textures);
        EXPECT_EQ(gltest::liveFramebuffers(), framebuffers);
        GLint bound = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
        EXPECT_EQ(bound, 0);
    }
}

TEST_F(RenderTargetTest, ImageBeyondTheDriversLimitThrowsAndLeavesNothing)
{
    // The limit varies by driver, so the sizes are built from it: with a limit of 8192, a side of
    // 8193 must fail.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0);
    const int textures = gltest::liveTextures();
    EXPECT_THROW(Texture2D(Texture2D::Format(TextureFormat::rgba8, largest + 1, 8)), GL::Exception);
    EXPECT_THROW(Texture2D(Texture2D::Format(TextureFormat::rgba8, 8, largest + 1)), GL::Exception);
    EXPECT_EQ(gltest::liveTextures(), textures);
    // A side equal to the limit is still accepted; the height of 1 keeps the image small.
    Texture2D fits(Texture2D::Format(TextureFormat::rgba8, largest, 1));
    // The failure says which image and which limit.
    try {
        Texture2D(Texture2D::Format(TextureFormat::rgba32f, 8, largest + 3));
        ADD_FAILURE() << "an image beyond the limit was made";
    } catch (const GL::LimitExceeded& e) {
        EXPECT_EQ(e.width, 8);
        EXPECT_EQ(e.height, largest + 3);
        EXPECT_EQ(e.largest, largest);
    }
}

TEST_F(RenderTargetTest, TextureFormatIsCopied)
{
    Texture2D::Format format(TextureFormat::rgb8, 5, 3);
    Texture2D texture(format);
    // A texture that kept a reference to the caller's format would now report 99 instead of 5.
    format.width = 99;
    EXPECT_EQ(texture.format().width, 5);
    EXPECT_EQ(texture.format().target, GL_TEXTURE_2D);
    EXPECT_EQ(texture.format().minFilter, GL_NEAREST);
    EXPECT_EQ(texture.format().wrapR, GL_CLAMP);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_CLAMP) << "the new texture stays bound";
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(value, 5);
    std::unique_ptr<Texture::Format> copy = format.clone();
    EXPECT_EQ(copy->width, 99);
    EXPECT_EQ(copy->internalFormat, TextureFormat::rgb8);
}

// Frames reach a texture row by row: only width x 4 bytes of each source row
// are copied, whatever the pitch; source row r becomes texture row r.
TEST_F(RenderTargetTest, UploadCopiesRowsWithThePitch)
{
    GLSL::Program copy =
        program("#version 120\n"
                "uniform sampler2D source;\n"
                "void main() { gl_FragColor = texture2D(source, gl_TexCoord[0].st); }\n");
    const Sampler sampler = copy.addSampler("source");
    struct Case {
        int width, height, pitch;
    };
    // Padded rows of 48 bytes for 28 bytes of pixels, a negative pitch of -40 whose rows run
    // towards lower addresses, and packed rows of 32 bytes.
    const Case cases[] = {{7, 5, 7 * 4 + 20}, {9, 4, -(9 * 4 + 4)}, {8, 3, 8 * 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        testdata::Frame frame(c.width, c.height, c.pitch);
        testdata::randomize(frame, 1234 + c.pitch);
        // A frame texture of the uploaded kind: no alpha, so it reads as 1.
        Texture2D texture(Texture2D::Format(TextureFormat::rgb8, c.width, c.height));
        PixelUploadBuffer upload(c.width, c.height);
        upload.upload(texture, frame.pixels(), frame.pitch(), c.width, c.height);
        EXPECT_TRUE(frame.guardIntact());
        // While an unpack buffer is bound, GL takes pixel pointers as offsets into it, so a
        // binding left behind would spoil later uploads from plain memory.
        GLint unpack = -1;
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack);
        EXPECT_EQ(unpack, 0);

        RenderTarget target(Texture2D::Format(TextureFormat::rgba8, c.width, c.height), 1);
        ScreenQuad quad(c.width, c.height);
        // Extent 0 stands for the quad's own size. At width 7, column x gets s = (x + 0.5) / 7,
        // the centre of its texel. The last two ramps only fill components the shader does not
        // read.
        quad.setTexCoords(0, ramp(0, 0), ramp(1, 0), ramp(0, 1), ramp(0, 1));
        target.bind();
        glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
        quad.apply();
        copy.use();
        copy.bindTexture(sampler, texture);
        quad.draw();
        const std::vector<uint8_t> bytes = read(target, 0, c.width, c.height);
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const uint8_t* got = &bytes[(size_t(y) * c.width + x) * 4];
                const uint8_t* want = frame.pixel(x, y);
                wrong +=
                    got[0] != want[0] || got[1] != want[1] || got[2] != want[2] || got[3] != 255;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(RenderTargetTest, UploadLargerThanTheBufferIsRefused)
{
    Texture2D texture(Texture2D::Format(TextureFormat::rgb8, 8, 8));
    // Room for 4 x 4 = 16 pixels, while the upload below asks for 64. Texture and source vector
    // are both large enough, so only the buffer's size is a reason to refuse.
    PixelUploadBuffer upload(4, 4);
    std::vector<uint8_t> pixels(8 * 8 * 4);
    EXPECT_THROW(upload.upload(texture, pixels.data(), 8 * 4, 8, 8), GL::Exception);
    EXPECT_THROW(PixelUploadBuffer(-1, 4), GL::Exception);

    // The refused upload leaves the buffer intact: it can still be moved, after which the source
    // reports name 0 and the new owner holds a live buffer.
    PixelUploadBuffer moved(std::move(upload));
    EXPECT_EQ(upload.bufferId(), 0u);
    EXPECT_EQ(GL::glIsBuffer(moved.bufferId()), GL_TRUE);
}

} // namespace
