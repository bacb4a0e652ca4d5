#pragma once
// The game's left-handed space in OpenAL's right-handed one: Z is negated, which keeps X (the screen's
// right) and Y, so a sound is heard on the side of the screen it is seen on. Only Sound/ uses it.

#include "core/Math.h"

struct PAlVector
{
    float v[3];
};

inline PAlVector ToAlSpace(PVector3 p)
{
    return {{p.x, p.y, -p.z}};
}
