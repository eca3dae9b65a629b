/*
 * Composes the model matrix in place, so the step called last is the first to act on a point.
 */
#include "render/renderable.h"

void Renderable::reset_transform() { transform = identity_matrix(); }
void Renderable::apply_translation(vec2 v) { transform = transform * translation_matrix(v); }
void Renderable::apply_scale(vec2 v) { transform = transform * scale_matrix(v); }
void Renderable::apply_rotation(float angle) { transform = transform * rotation_matrix(angle); }
void Renderable::finish_transform() {}
