#pragma once

// Tempo-synchronised beat repeater: at every grid step a random draw decides whether to
// loop the latest slice of the input, forwards or backwards, at its pitch or transposed.
#include "engine/fx/FxContext.h"

#include <cstdint>
#include <vector>

namespace tx
{
struct Fracture
{
    std::vector<float> buffer[2];  // circular capture, 4 s
    int write = 0;                 // capture index, shared by both channels
    double clock = 0.0;            // samples since the last grid step
    bool repeating = false;
    int sliceStart = 0;
    int sliceLength = 1;
    double slicePos = 0.0;
    double sliceRate = 1.0;
    bool sliceReverse = false;
    float gate = 0.0f;             // smoothed 0..1 share of the replay
    int step = 0;                  // grid steps modulo 16
    float sampleRate = 48000.0f;

    void prepare(float rate);
    void reset();
    // rng is the rack's random state; every decision draws from it.
    void process(float* left, float* right, int count, const FxContext& ctx, std::uint32_t& rng);
};
} // namespace tx
