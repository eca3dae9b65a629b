#pragma once

// Sine, cosine and arctangents that give the same float for the same argument on every compiler, library
// and processor: a replay is played again elsewhere and must come out bit for bit as it was played. The C
// library's may differ in their last bit between versions and machines; these use only IEEE arithmetic
// (+, -, *, / in double, then rounded to float once), so they cannot. Within one float ulp of the true
// value (nearly always the correctly rounded float itself).
float exact_sin(float radians);
float exact_cos(float radians);
// Both at once, the same bits as the two above: what a turn needs, for half the work.
void exact_sincos(float radians, float& sine, float& cosine);
float exact_atan(float x);
// The angle of (x, y) from the x axis, -pi..pi, as std::atan2 defines it for every sign and zero.
float exact_atan2(float y, float x);
