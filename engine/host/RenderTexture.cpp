/*
 * Lets a scene be drawn offscreen and then shown. bind() directs drawing to the object's own
 * framebuffer at the texture's size, and present() draws the texture into the target framebuffer
 * at the view's size. present() puts back much of the GL state it changes, but leaves the target
 * framebuffer and its viewport set, so bind() is needed again before more offscreen drawing.
 */
#include "engine/host/RenderTexture.h"

#include "engine/host/Configuration.h"
#include "engine/platform/gl/GLDispatch.h"

namespace engine {

namespace GLSC = renderer::GLStateCache;

RenderTexture::RenderTexture(float width, float height) : _viewWidth(width), _viewHeight(height) {}

RenderTexture::~RenderTexture() {
    // Zero marks a name that was not created, so a partly set up object can be destroyed. The GL
    // context that owns the names must be current.
    if (_program) gl::DeleteProgram(_program);
    _program = 0;
    if (_vertexBuffer) GLSC::deleteBuffers(1, &_vertexBuffer);
    _vertexBuffer = 0;
    if (_texture) gl::DeleteTextures(1, &_texture);
    _texture = 0;
    if (_framebuffer) gl::DeleteFramebuffers(1, &_framebuffer);
    _framebuffer = 0;
    for (uint32_t& rb : _renderbuffers) {
        if (rb) gl::DeleteRenderbuffers(1, &rb);
        rb = 0;
    }
}

void RenderTexture::bind() {
    GLSC::bindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    GLSC::setViewport(0, 0, _textureWidth, _textureHeight);
}

void RenderTexture::present() {
    const bool useVAO = Configuration::getInstance()->supportsVertexArrayObject();

    // Save what the copy changes.
    renderer::VertexAttributePointer savedPosition, savedTexcoord;
    bool hadPosition = false, hadTexcoord = false;
    GLint savedArrayBuffer = 0, savedElementBuffer = 0;
    // A vertex array object carries the attribute pointers and the element buffer binding itself,
    // so they need saving only without one.
    if (!useVAO) {
        if (_positionLocation >= 0)
            hadPosition = GLSC::attributePointer(static_cast<GLuint>(_positionLocation), &savedPosition);
        if (_texcoordLocation >= 0)
            hadTexcoord = GLSC::attributePointer(static_cast<GLuint>(_texcoordLocation), &savedTexcoord);
        savedArrayBuffer = GLSC::boundArrayBuffer();
        savedElementBuffer = GLSC::boundElementArrayBuffer();
    }
    const renderer::BoundTextureInfo savedTexture = GLSC::boundTextureOfUnit(0);
    GLboolean savedColorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    gl::GetBooleanv(GL_COLOR_WRITEMASK, savedColorMask);
    const GLenum caps[] = {GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_STENCIL_TEST, GL_SCISSOR_TEST};
    bool wasEnabled[5];
    // Remembered one by one, so that only the tests that were on are turned on again.
    for (int i = 0; i < 5; ++i) wasEnabled[i] = gl::IsEnabled(caps[i]) == GL_TRUE;
    GLint savedProgram = 0;
    gl::GetIntegerv(GL_CURRENT_PROGRAM, &savedProgram);

    GLSC::bindFramebuffer(GL_FRAMEBUFFER, _targetFramebuffer);
    GLSC::setViewport(0, 0, static_cast<GLsizei>(_viewWidth), static_cast<GLsizei>(_viewHeight));
    gl::ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl::Clear(GL_COLOR_BUFFER_BIT);
    // With alpha writes off, the texture's alpha does not reach the target. Set before the clear,
    // this mask would keep the clear from writing alpha too.
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    for (GLenum cap : {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_BLEND, GL_CULL_FACE, GL_SCISSOR_TEST}) gl::Disable(cap);
    GLSC::activeTexture(GL_TEXTURE0);
    GLSC::bindTexture(GL_TEXTURE_2D, _texture);
    gl::UseProgram(_program);
    gl::Uniform1i(_samplerLocation, 0);
    if (useVAO) {
        gl::BindVertexArray(_vertexArray);
    } else {
        GLSC::bindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
        GLSC::enableVertexAttribArray(static_cast<GLuint>(_positionLocation));
        GLSC::enableVertexAttribArray(static_cast<GLuint>(_texcoordLocation));
        // A vertex is 16 bytes: two floats of position, then two of texture coordinates starting
        // at byte 8.
        GLSC::vertexAttribPointer(static_cast<GLuint>(_positionLocation), 2, GL_FLOAT, GL_FALSE, 16, nullptr);
        GLSC::vertexAttribPointer(static_cast<GLuint>(_texcoordLocation), 2, GL_FLOAT, GL_FALSE, 16,
                                  reinterpret_cast<const void*>(8));
        GLSC::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    }
    // Six indices make two triangles; the null pointer means offset 0 in the bound element buffer.
    gl::DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);

    gl::UseProgram(static_cast<GLuint>(savedProgram));
    if (useVAO) {
        gl::BindVertexArray(0);
    } else {
        for (const auto* saved : {hadPosition ? &savedPosition : nullptr, hadTexcoord ? &savedTexcoord : nullptr}) {
            // An attribute whose buffer was deleted has none to go back to:
            // its offset would read as an address.
            if (!saved || saved->buffer == 0) continue;
            // glVertexAttribPointer ties the attribute to the array buffer bound at that moment,
            // so each saved buffer is bound first, and the caller's own binding is restored only
            // after the loop.
            GLSC::bindBuffer(GL_ARRAY_BUFFER, saved->buffer);
            GLSC::vertexAttribPointer(saved->index, saved->size, saved->type, saved->normalized, saved->stride,
                                      reinterpret_cast<const void*>(static_cast<uintptr_t>(saved->pointer)));
        }
        GLSC::bindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(savedArrayBuffer));
        GLSC::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(savedElementBuffer));
    }
    gl::ColorMask(savedColorMask[0], savedColorMask[1], savedColorMask[2], savedColorMask[3]);
    for (int i = 0; i < 5; ++i)
        if (wasEnabled[i]) gl::Enable(caps[i]);
    // The saved binding belongs to unit 0, so that unit has to be active before the texture is
    // bound again; it also stays the active unit afterwards.
    GLSC::activeTexture(GL_TEXTURE0);
    GLSC::bindTexture(savedTexture.target, savedTexture.texture);
}

} // namespace engine
