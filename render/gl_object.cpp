/*
 * Holds the GL calls behind the owning handles. GlObject runs a deleter only for a nonzero name,
 * and the make functions wrap a generated name at once, so it is counted and deleted with its
 * handle.
 */
#include "render/gl_object.h"

#include "render/gl.h"

void GlBufferDeleter::operator()(uint32_t name) const { glDeleteBuffers(1, &name); }
void GlVertexArrayDeleter::operator()(uint32_t name) const { glDeleteVertexArrays(1, &name); }
void GlTextureDeleter::operator()(uint32_t name) const { glDeleteTextures(1, &name); }
void GlShaderDeleter::operator()(uint32_t name) const { glDeleteShader(name); }
void GlProgramDeleter::operator()(uint32_t name) const { glDeleteProgram(name); }

GlBuffer make_gl_buffer()
{
    GLuint name = 0;
    glGenBuffers(1, &name);
    return GlBuffer(name);
}

GlVertexArray make_gl_vertex_array()
{
    GLuint name = 0;
    glGenVertexArrays(1, &name);
    return GlVertexArray(name);
}

GlTexture make_gl_texture()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    return GlTexture(name);
}
