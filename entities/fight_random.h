#pragma once
#include <cstdint>
#include <random>

// Where every chance of a song's fight comes from: the boss's choice of action on each beat and the
// scatter of the bursts. One per play, seeded when the play starts, so that the same map, seed and inputs
// give the same fight on any machine and at any frame rate. Its draws are 31-bit numbers, as wide as the C
// library's rand() gives here, so the chances the fight was made with stay what they were.
class FightRandom {
public:
    explicit FightRandom(uint64_t seed = 1) { reseed(seed); }

    void reseed(uint64_t seed)
    {
        std::seed_seq sequence{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32)};
        engine.seed(sequence);
    }
    // 0 .. 2^31 - 1.
    int next() { return static_cast<int>(engine() >> 1); }

private:
    // The Mersenne twister's output is fixed by the standard for a given seed, whatever the library.
    std::mt19937 engine;
};
