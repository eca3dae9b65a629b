#pragma once
// The OpenGL 3.3 core entry points, loaded by libepoxy once a context is current.
#include <epoxy/gl.h>
