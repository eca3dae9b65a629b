/*
 * Empties OpenGL's pending errors, either silently or with each one's name printed to stderr.
 * glGetError returns and clears one error per call, so both drains loop until it answers
 * GL_NO_ERROR.
 */
#include "render/gl_errors.h"

#include <cstdio>

#include "render/gl.h"

void gl_flush_errors()
{
    while (glGetError() != GL_NO_ERROR) {
    }
}

const char* gl_error_name(unsigned int code)
{
    switch (code) {
    case GL_INVALID_ENUM: return "INVALID_ENUM";
    case GL_INVALID_VALUE: return "INVALID_VALUE";
    case GL_INVALID_OPERATION: return "INVALID_OPERATION";
    case GL_OUT_OF_MEMORY: return "OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "INVALID_FRAMEBUFFER_OPERATION";
    default: return "";
    }
}

bool gl_has_errors()
{
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) {
        return false;
    }
    while (error != GL_NO_ERROR) {
        std::fprintf(stderr, "OpenGL: %s", gl_error_name(error));
        error = glGetError();
    }
    return true;
}
