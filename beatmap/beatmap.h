/*
 * Plain data with no behaviour: the section parsers in the beatmap reader each fill one member of
 * Beatmap, and code such as BeatTimeline reads from it.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The record read from one .osu file. Every field starts zeroed; a key or section a file lacks
// leaves its field at that default.

struct GeneralInfo {
    std::string audioFilename;
    int32_t audioLeadIn = 0;
    int32_t previewTime = 0;
    bool countdown = false;
    std::string sampleSet;
    float stackLeniency = 0.f;
    int32_t mode = 0;
    bool letterboxInBreaks = false;
    bool widescreenStoryboard = false;
};

struct Editor {
    std::vector<int32_t> bookmarks;
    float distanceSpacing = 0.f;
    int32_t beatDivisor = 0;
    int32_t gridSize = 0;
    int32_t timelineZoom = 0;
};

struct Metadata {
    std::string title;
    std::string titleUnicode;
    std::string artist;
    std::string artistUnicode;
    std::string creator;
    std::string version;
    std::string source;
    std::string tags;
    int32_t beatmapId = 0;
    int32_t beatmapSetId = 0;
};

struct Difficulty {
    float hpDrainRate = 0.f;
    float circleSize = 0.f;
    float overallDifficulty = 0.f;
    float approachRate = 0.f;
    float sliderMultiplier = 0.f;
    float sliderTickRate = 0.f;
};

// The zeros hold only for a point built directly: the reader first sets meter 4, volume 100 and
// uninherited true, then overwrites them with the fields the line gives.
struct TimingPoint {
    int32_t time = 0;
    float beatLength = 0.f;
    int32_t meter = 0;
    int32_t sampleSet = 0;
    int32_t sampleIndex = 0;
    int32_t volume = 0;
    bool uninherited = false;
    bool effects = false;
};

// One entry per key starting with "Combo", in file order; the reader does not check the range of
// the numbers.
struct Colour {
    int32_t r = 0;
    int32_t g = 0;
    int32_t b = 0;
};

struct HitObject {
    int32_t x = 0;
    int32_t y = 0;
    int32_t time = 0;
    // A set of bits; the reader takes the first of 1, 2, 8 and 128 that is set as the kind, so 5
    // (1 + 4) is a circle. With none of them set, the whole object stays zeroed but keeps its
    // place in the list.
    int32_t type = 0;
    int32_t hitSound = 0;
    // The hit sample is not interpreted: these stay 0 and empty.
    int32_t normalSet = 0;
    int32_t additionSet = 0;
    int32_t index = 0;
    int32_t volume = 0;
    std::string filename;
};

struct Beatmap {
    GeneralInfo generalInfo;
    Editor editor;
    Metadata metadata;
    Difficulty difficulty;
    std::vector<TimingPoint> timingPoints;
    std::vector<Colour> colours;
    // In file order, so times may go backwards.
    std::vector<HitObject> hitObjects;
};
