#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/judgement_colours.h"
#include "geometry/math.h"
#include "rules/play_results.h"

class TextRenderer;

// How a play's figures are written and drawn, the same on the results screen and on a run's end overlay.

// "93.21 %".
std::string accuracy_text(double accuracy);
// "+3.2 ms", "-12.0 ms", "0.0 ms".
std::string signed_ms_text(double ms);
// "+5 ms", "-10 ms", "0 ms": an offset.
std::string signed_whole_ms_text(int32_t ms);
// "2:31" for 151,999 ms: whole seconds.
std::string minutes_and_seconds(int32_t ms);
// The fight's length to the nearest second, "2:31"; "-" for a play left before its end.
std::string fight_length_text(const PlayResults& results);
// The figures, a line each: the counts and the accuracy, the combo, the errors, the fight.
std::vector<std::string> figure_lines(const PlayResults& results);

// The hits' errors as bars on the fixed axis, early to the left: each bin a bar as high as its hits
// against the fullest bin, its grades stacked in their colours, over a baseline with the middle marked and
// the axis's ends labelled. `box` is the chart's top left and its size; the labels go under it.
void draw_error_histogram(const PlayResults& results, vec2 top_left, vec2 size, const mat3& projection,
                          TextRenderer& labels);
