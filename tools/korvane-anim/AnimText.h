#pragma once
// The text form of animation files that korvane-anim builds from and dumps to.

#include "core/TextUtil.h" // Required for: PTextLineError
#include "resources/Animation.h"

#include <cstdio>
#include <string>

// Parses the text form (docs/tools.md) into an animation file. Answers false and fills `error` on bad input.
bool ParseAnimationText(const std::string& text, PAnimationFile& file, PTextLineError& error);

// Prints the file in the text form: keys made of a position and yaw, pitch and roll as "pos ... ypr ...",
// other keys as "matrix" with their twelve values; comments give the counts.
void PrintAnimationText(const PAnimationFile& file, std::FILE* out);
