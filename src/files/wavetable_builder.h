// Turns mono audio into an eight-frame, six-level wavetable.
#pragma once

#include <vora/wavetable.h>

#include <span>

// Builds a table from `pcm`: a run of 512-sample single cycles (a length that is a multiple of
// 512) gives frames spread evenly over its cycles; any other length is squeezed into one cycle
// that all eight frames share. Each frame keeps harmonics 1..32 (its mean is dropped), level L
// keeps 32 >> L of them, and a frame whose levels would pass full scale is scaled down so that
// its loudest level peaks at 1; quieter material keeps its level. `frequency` is only recorded.
// The table is always valid; empty input gives silent frames.
vora::Wavetable makeTable(std::span<const float> pcm, unsigned frequency);
