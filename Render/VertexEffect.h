#pragma once
// Vertex effects: per-vertex changes made while an object's world-space vertices are copied into a vertex
// buffer (fading, flicker, scrolling textures, sprite-sheet animation). A render object owns an ordered list
// of them; the first applies from the object's vertices into the buffer and each later one works on the
// buffer in place, so an effect that writes the same field as an earlier one replaces it.

#include "Render/Vertex.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CPVertexEffect
{
public:
    // Moves the effect's clock by `seconds`.
    virtual void Advance(float seconds) = 0;
    virtual ~CPVertexEffect() = default;
    // Advances the clock by the frame time (g_deltaTime), then writes `count` vertices to `destination`: each
    // a copy of the `source` vertex with the effect's fields changed. `destination` and `source` may be the
    // same array (not partly overlapping ones).
    virtual void Apply(PVertex* destination, const PVertex* source, size_t count) = 0;
    // A new effect with the same parameters and the same current state; the caller owns it.
    virtual std::unique_ptr<CPVertexEffect> Clone() const = 0;

protected:
    CPVertexEffect() = default;
    CPVertexEffect(const CPVertexEffect&) = default;
    CPVertexEffect& operator=(const CPVertexEffect&) = default;
};

// Creates the effect `name` ("anim", "flick", "movingtex" or "fade", any letter case) from its parameter
// texts. Answers none for another name (silently) or for a wrong parameter count or a parameter that is not
// a number (logged on channel 1, except a wrong count for "fade"). Out-of-range values are made safe: "anim"
// takes at least one column and one row, colour levels stay within 0 ... 255, frames within the sheet.
std::unique_ptr<CPVertexEffect> CreateVertexEffect(std::string name,
                                                   const std::vector<std::string>& parameters);
