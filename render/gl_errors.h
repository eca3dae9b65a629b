#pragma once
// The program's only OpenGL error handling: drain before a block of set-up calls, check after it.

// Discards every pending GL error, silently.
void gl_flush_errors();
// Prints every pending GL error as "OpenGL: NAME"; true if there was at least one.
bool gl_has_errors();
// The name printed for a GL error code; empty for codes the game does not name.
const char* gl_error_name(unsigned int code);
