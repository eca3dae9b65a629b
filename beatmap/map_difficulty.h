#pragma once
#include "beatmap/beatmap_summary.h"

// How hard a map is to play, from 1.0 to 10.0: mostly its density (objects per second over its length),
// a little its overall difficulty (the narrower timing windows of a higher one). Grows steadily with both:
// an easy map of half an object a second comes out between 1.3 and 2.1, a stream of twelve a second between
// 9.4 and 10. A map with no length (a single object) or no objects is 1.0.
float map_difficulty(const BeatmapSummary& summary);
