#pragma once
// The recipes korvane-sfx synthesises sounds and music from (docs/sound.md describes the text), and the
// synthesiser itself. A recipe is a list of voices, each a tone, a noise or a drum, mixed into one 16-bit
// mono sound; a few statements shape the voices after them (envelope, filter, detune) and a few the whole
// sound (loop, echo, normalize, gain). The same recipe always gives the same samples.

#include "core/TextUtil.h" // Required for: PTextLineError

#include <cstdint>
#include <string>
#include <vector>

enum class PSfxWave
{
    Sine,
    Square,
    Saw,
    Triangle,
    Noise,
    // Drums: each has its own pitch, length and shape; only the start and the gain come from the recipe.
    Kick,
    Snare,
    Hat,
    OpenHat,
    Tom,
    Crash,
};

// How loud a voice is along its life. `fall` (the default): it rises in 4 ms and dies away to silence over
// its whole duration. Otherwise attack, decay and sustain as usual, and the release is the last part of the
// duration, ending in silence.
struct PSfxEnvelope
{
    bool fall = true;
    double attack = 0.0, decay = 0.0, sustain = 1.0, release = 0.0;
};

struct PSfxVoice
{
    PSfxWave wave = PSfxWave::Sine;
    double start = 0.0, duration = 0.0, freq0 = 0.0, freq1 = 0.0, gain = 0.0;
    PSfxEnvelope envelope;
    double filter0 = 0.0, filter1 = 0.0; // low-pass cut-off at the start and the end (Hz); 0: none
    double resonance = 0.707;            // the filter's Q
    double detune = 0.0;                 // cents between the two oscillators of a detuned voice; 0: one
};

struct PSfxRecipe
{
    int rate = 22050;
    double length = 1.0;
    double gain = 1.0;
    double normalize = 0.0; // the loudest sample's level before `gain`; 0: no normalising
    bool loop = false;      // what rings past the end comes back at the start
    double echoDelay = 0.0, echoFeedback = 0.0;
    std::vector<PSfxVoice> voices;
};

// Parses a recipe. Answers false and fills `error` at the first bad line; `recipe` then holds what was parsed
// before it.
bool ParseSfxRecipe(const std::string& text, PSfxRecipe& recipe, PTextLineError& error);

// The samples of the recipe (length x rate of them). Samples past full scale are clipped.
std::vector<int16_t> SynthesiseSfx(const PSfxRecipe& recipe);

// About how many sample steps synthesising the recipe takes: callers that must bound the time (a fuzz
// target) skip recipes above their budget.
double SfxWork(const PSfxRecipe& recipe);
