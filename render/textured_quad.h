#pragma once
#include <cstdint>

#include "render/renderable.h"

// The quad every textured drawable shows: width by height centred on its origin, the image upright on
// the y-down screen. Builds the drawable's buffers and vertex array and loads the textured program;
// false on a GL error or a program that does not build.
bool build_textured_quad(Renderable& drawable, float width, float height);

// Draws the drawable's quad with its current transform, a texture on unit 0 and a colour factor.
void draw_textured_quad(const Renderable& drawable, uint32_t texture, const vec3& color, const mat3& projection);
