#pragma once
// The text form of animation files that korvane-anim builds from and dumps to.

#include "resources/Animation.h"

#include <cstdio>
#include <string>

// A bad line of the input: its number (1 for the first line) and what is wrong.
struct PAnimTextError
{
    int line = 0;
    std::string message;
};

// Parses the text form (docs/tools.md) into an animation file. Answers false and fills `error` on bad input.
bool ParseAnimationText(const std::string& text, PAnimationFile& file, PAnimTextError& error);

// Prints the file in the text form: keys made of a position and yaw, pitch and roll as "pos ... ypr ...",
// other keys as "matrix" with their twelve values; comments give the counts.
void PrintAnimationText(const PAnimationFile& file, std::FILE* out);
