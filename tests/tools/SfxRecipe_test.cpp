/*
 * Tests the sound-effect recipes: ParseSfxRecipe turns text into a PSfxRecipe of voices and
 * settings, and SynthesiseSfx renders that recipe into 16-bit samples. The helpers parse, build
 * and measure the samples by peak, largest step and RMS. Some tests check the errors the parser
 * names and how sequence, beat and shaping statements expand into voices. The rest measure the
 * rendered sound for its envelope, loop seam, echo, level, filter, detune and drums.
 */
#include "tools/korvane-sfx/SfxRecipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// A parse failure fails the test with its line and message, but the recipe is still returned, so
// the test goes on with what was parsed.
PSfxRecipe Parse(const std::string& text)
{
    PSfxRecipe recipe;
    PTextLineError error;
    EXPECT_TRUE(ParseSfxRecipe(text, recipe, error)) << error.line << ": " << error.message;
    return recipe;
}

std::vector<int16_t> Build(const std::string& text)
{
    return SynthesiseSfx(Parse(text));
}

// The note number to hertz, with 69 as 440 Hz and 12 steps to an octave: 60 gives 440 * 2^(-9/12),
// about 261.63 Hz.
double Frequency(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// Takes the largest absolute sample in [from, to), with `to` clamped to the size; an empty range
// gives 0. The value is widened to int before abs, so -32768 counts as 32768.
int Peak(const std::vector<int16_t>& samples, size_t from = 0, size_t to = SIZE_MAX)
{
    int peak = 0;
    for (size_t i = from; i < std::min(to, samples.size()); ++i)
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return peak;
}

// The largest step from one sample to the next, the last to the first included when `wrap`.
int LargestStep(const std::vector<int16_t>& samples, bool wrap)
{
    int step = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        step = std::max(step, std::abs(samples[i] - samples[i - 1]));
    // In a looped sound the jump from the last sample back to the first is heard as one more step.
    if (wrap)
        step = std::max(step, std::abs(samples.front() - samples.back()));
    return step;
}

// The result is scaled to full scale, so a steady full-level square gives about 1.0.
double Rms(const std::vector<int16_t>& samples)
{
    double sum = 0.0;
    for (int16_t s : samples)
        sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size())) / 32767.0;
}

// `message` only has to appear somewhere in the parser's message, so it can be a fragment such as
// "sustain".
struct PBadRecipe
{
    const char* text;
    int line;
    const char* message;
};

TEST(SfxRecipe, BadLinesAreNamed)
{
    const PBadRecipe cases[] = {
        {"length 1\nwobble 3", 2, "unknown statement 'wobble'"},
        {"voice organ 0 1 440 440 1", 1, "expected sine, square, saw, triangle or noise"},
        {"drum cowbell 0 1", 1, "expected kick, snare, hat, openhat, tom or crash"},
        {"voice sine 0 1 440 440", 1, "too few numbers"},
        {"gain 1 2", 1, "too many words"},
        {"loop 1", 1, "too many words"},
        {"normalize 0", 1, "normalize"},
        {"echo 0.2 1", 1, "feedback"},
        {"echo 0 0.5", 1, "delay"},
        {"envelope 0.1 0.1 2 0.1", 1, "sustain"},
        {"envelope 0.1 0.1 0.5", 1, "too few numbers"},
        {"filter 10", 1, "cut-off"},
        {"filter 500 500 0.1", 1, "Q"},
        {"detune 2000", 1, "detune"},
        {"transpose 60", 1, "transpose"},
        {"sequence sine 0 0.5 1 60+", 1, "a note is"},
        {"sequence sine 0 0.5 1 128", 1, "a note is"},
        {"sequence sine 0 0 1 60", 1, "step"},
        {"sequence sine 0 0.5 1", 1, "nothing to play"},
        {"sequence sine 599 1 1 60 62 64", 1, "starts at 0 ... 600"},
        {"beat kick 0 0.5 1 x-y", 1, "a step is x, X, - or ."},
        {"beat kick 0 0.5 1", 1, "nothing to play"},
        {"voice sine 0 1 1e6 440 1", 1, "frequency"},
        {"voice sine 0 nan 440 440 1", 1, "is no number"},
    };
    for (const PBadRecipe& bad : cases)
    {
        PSfxRecipe recipe;
        PTextLineError error;
        EXPECT_FALSE(ParseSfxRecipe(bad.text, recipe, error)) << bad.text;
        EXPECT_EQ(error.line, bad.line) << bad.text;
        EXPECT_NE(error.message.find(bad.message), std::string::npos) << bad.text << " -> " << error.message;
    }
}

TEST(SfxRecipe, SequencesPlayChordsHoldsRestsAndTranspose)
{
    // "60+64" is a chord of two voices at 1.0, held by "_" to 1.0 s. "-" rests at 2.0, and 67
    // starts at 2.5 with two holds, so it lasts 1.5. transpose 12 acts on the later sequence only:
    // its "-" and then "_" at 0.25 play nothing, and 57 at 0.5 sounds as 69. That makes 4 voices.
    const PSfxRecipe recipe = Parse("sequence saw 1 0.5 0.2 60+64 _ - 67 _ _\n"
                                    "transpose 12\n"
                                    "sequence sine 0 0.25 0.1 - _ 57\n");
    ASSERT_EQ(recipe.voices.size(), 4u);
    const struct
    {
        double start, duration, note;
    } expected[] = {{1.0, 1.0, 60}, {1.0, 1.0, 64}, {2.5, 1.5, 67}, {0.5, 0.25, 69}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_DOUBLE_EQ(recipe.voices[i].start, expected[i].start) << i;
        EXPECT_DOUBLE_EQ(recipe.voices[i].duration, expected[i].duration) << i;
        EXPECT_NEAR(recipe.voices[i].freq0, Frequency(expected[i].note), 1e-9) << i;
        EXPECT_EQ(recipe.voices[i].freq0, recipe.voices[i].freq1) << i;
    }
    EXPECT_EQ(recipe.voices[0].wave, PSfxWave::Saw);
    EXPECT_EQ(recipe.voices[3].wave, PSfxWave::Sine);
}

TEST(SfxRecipe, BeatsPlaceDrumsAndAccents)
{
    // Steps go on counting across words, so the second "x" is the fifth step at 1.0 + 4 * 0.25.
    // "-" and "." both rest. An "x" plays at 0.6 of the beat's gain (0.3) and an "X" at the full
    // 0.5. The drum adds the fourth voice.
    const PSfxRecipe recipe = Parse("beat hat 1 0.25 0.5 x-X. x\ndrum crash 3 0.4\n");
    ASSERT_EQ(recipe.voices.size(), 4u);
    const double starts[] = {1.0, 1.5, 2.0, 3.0};
    const double gains[] = {0.3, 0.5, 0.3, 0.4};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_DOUBLE_EQ(recipe.voices[i].start, starts[i]) << i;
        EXPECT_DOUBLE_EQ(recipe.voices[i].gain, gains[i]) << i;
        EXPECT_GT(recipe.voices[i].duration, 0.0) << i;
    }
    EXPECT_EQ(recipe.voices[0].wave, PSfxWave::Hat);
    EXPECT_EQ(recipe.voices[3].wave, PSfxWave::Crash);
}

TEST(SfxRecipe, ShapingStatementsApplyToTheVoicesAfterThemUntilReset)
{
    // Shaping statements stay in force for the voices after them. "envelope fall", "filter off"
    // and "detune 0" give back the values the first voice had before any shaping.
    const PSfxRecipe recipe = Parse("voice sine 0 1 440 440 1\n"
                                    "envelope 0.01 0.1 0.5 0.2\nfilter 800 200 2\ndetune 12\n"
                                    "voice saw 0 1 440 440 1\n"
                                    "envelope fall\nfilter off\ndetune 0\n"
                                    "voice saw 0 1 440 440 1\n");
    ASSERT_EQ(recipe.voices.size(), 3u);
    for (size_t i : {0u, 2u})
    {
        EXPECT_TRUE(recipe.voices[i].envelope.fall) << i;
        EXPECT_EQ(recipe.voices[i].filter0, 0.0) << i;
        EXPECT_EQ(recipe.voices[i].detune, 0.0) << i;
    }
    const PSfxVoice& shaped = recipe.voices[1];
    EXPECT_FALSE(shaped.envelope.fall);
    EXPECT_DOUBLE_EQ(shaped.envelope.sustain, 0.5);
    EXPECT_DOUBLE_EQ(shaped.envelope.release, 0.2);
    EXPECT_DOUBLE_EQ(shaped.filter0, 800.0);
    EXPECT_DOUBLE_EQ(shaped.filter1, 200.0);
    EXPECT_DOUBLE_EQ(shaped.resonance, 2.0);
    EXPECT_DOUBLE_EQ(shaped.detune, 12.0);
}

TEST(SfxRecipe, EnvelopeRisesHoldsTheSustainAndEndsSilent)
{
    // A 100 Hz square is a steady +-1: its level is the envelope's.
    const std::vector<int16_t> s = Build("rate 10000\nlength 1\nenvelope 0.1 0.1 0.5 0.2\n"
                                         "voice square 0 1 100 100 1\n");
    // 10000 Hz for 1 s gives 10000 samples. The attack peaks at 0.1 s (sample 1000), and the decay
    // settles on 0.5 of full scale (16384) by 0.2 s. The 0.2 s release ends with the voice at 1 s,
    // so it starts at 0.8 s and is at 8192 by 0.9 s.
    ASSERT_EQ(s.size(), 10000u);
    EXPECT_LT(std::abs(s[0]), 400);
    EXPECT_NEAR(Peak(s, 950, 1050), 32767, 800);  // the top of the attack
    EXPECT_NEAR(Peak(s, 3000, 7000), 16384, 400); // the sustain
    EXPECT_NEAR(Peak(s, 8950, 9050), 8192, 600);  // half way through the release
    EXPECT_LT(Peak(s, 9990, 10000), 200);
}

TEST(SfxRecipe, AVoiceCutByTheEndOfTheSoundDiesAwayBeforeIt)
{
    // The voice asks for 2 s but the sound is 0.5 s long (5000 samples), so both kinds of envelope
    // must already be near silent in its last 3 samples.
    for (const char* envelope : {"envelope fall", "envelope 0 0 1 0.05"})
    {
        const std::vector<int16_t> s =
            Build(std::string("rate 10000\nlength 0.5\n") + envelope + "\nvoice square 0 2 100 100 1\n");
        EXPECT_LT(Peak(s, 4997, 5000), 300) << envelope;
    }
}

TEST(SfxRecipe, ALoopCarriesWhatRingsPastItsEndToItsStart)
{
    // The sine starts at 0.5 s and lasts 1 s, so half of it rings past the 1 s end. Once, the
    // first 4000 samples are silent; looped, that half lands at the start.
    const std::string voices = "rate 8000\nlength 1\nenvelope 0.05 0 1 0.05\nvoice sine 0.5 1 200 200 0.8\n"
                               "voice noise 0.9 0.3 0 0 0.2\necho 0.3 0.5\n";
    const std::vector<int16_t> once = Build(voices);
    const std::vector<int16_t> looped = Build(voices + "loop\n");
    EXPECT_LT(Peak(once, 0, 4000), 1);       // nothing before the voice starts
    EXPECT_GT(Peak(looped, 0, 3000), 20000); // the tone's second half
    // The seam is no larger a step than the tone itself makes.
    EXPECT_LE(LargestStep(looped, true), LargestStep(looped, false));
}

TEST(SfxRecipe, EchoRepeatsTheSoundFeedbackTimesQuieter)
{
    // The click is one 50 Hz square period, 0.02 s or 160 samples. The echo's 0.25 s delay is 2000
    // samples at 8000 Hz, so the repeats fall at 2000 at half level and at 4000 at a quarter.
    const std::string click = "rate 8000\nlength 1\nenvelope 0 0 1 0\nvoice square 0 0.02 50 50 0.8\n";
    const std::vector<int16_t> dry = Build(click);
    const std::vector<int16_t> wet = Build(click + "echo 0.25 0.5\n");
    EXPECT_EQ(Peak(dry, 1000), 0);
    EXPECT_NEAR(Peak(wet, 2000, 2400), 0.5 * Peak(dry), 100);
    EXPECT_NEAR(Peak(wet, 4000, 4400), 0.25 * Peak(dry), 100);
    // A loop's echoes go on round it: the click near the end is heard again near the start, with the echoes
    // of the turns before (every fourth echo comes back to the same place).
    const std::vector<int16_t> late = Build(
        "rate 8000\nlength 1\nloop\nenvelope 0 0 1 0\nvoice square 0.9 0.02 50 50 0.8\necho 0.25 0.5\n");
    // The click at 0.9 s echoes at 1.15 s, which wraps to 0.15 s (sample 1200). Echo k + 4 comes
    // back there 0.5^4 = 0.0625 as loud, so the sum is 0.5 / (1 - 0.0625) of the click.
    EXPECT_NEAR(Peak(late, 1000, 1400), 0.5 / (1.0 - 0.0625) * Peak(dry), 200);
}

TEST(SfxRecipe, NormalizeAndGainSetTheLevel)
{
    // normalize scales the peak to half of full scale (16384), and gain then halves it to 8192.
    // Without normalize, gain 3 drives the saw into clipping at 32767.
    const std::vector<int16_t> s = Build("normalize 0.5\nvoice saw 0 1 300 300 3\n");
    EXPECT_NEAR(Peak(s), 16384, 2);
    const std::vector<int16_t> halved = Build("normalize 0.5\ngain 0.5\nvoice saw 0 1 300 300 3\n");
    EXPECT_NEAR(Peak(halved), 8192, 2);
    EXPECT_EQ(Peak(Build("voice saw 0 1 300 300 3\n")), 32767); // clipped
}

TEST(SfxRecipe, FilterTakesTheHighsOutAndDetuneBeats)
{
    const std::string tone = "rate 22050\nlength 1\nenvelope 0 0 1 0\n";
    const double open = Rms(Build(tone + "voice saw 0 1 3000 3000 0.5\n"));
    const double closed = Rms(Build(tone + "filter 300\nvoice saw 0 1 3000 3000 0.5\n"));
    // A 300 Hz cut-off under a 3000 Hz saw leaves less than a tenth of its RMS.
    EXPECT_LT(closed, 0.1 * open);
    // Two sines 100 cents apart at 440 Hz beat about 25 times a second: loud and silent in turn.
    const std::vector<int16_t> beating = Build(tone + "detune 100\nvoice sine 0 1 440 440 1\n");
    int quietest = 32767, loudest = 0;
    // The 50-sample windows, about 2.3 ms at 22050 Hz, start after 0.1 s. They are short against
    // the beat period of about 38 ms, so some windows fall near the silent part and others near
    // the loud part.
    for (size_t at = 2205; at + 50 < beating.size(); at += 50)
    {
        const int peak = Peak(beating, at, at + 50);
        quietest = std::min(quietest, peak);
        loudest = std::max(loudest, peak);
    }
    EXPECT_GT(loudest, 25000);
    EXPECT_LT(quietest, 12000);
}

TEST(SfxRecipe, DrumsSoundAndStopWithoutAClickTheSameEveryTime)
{
    for (const char* drum : {"kick", "snare", "hat", "openhat", "tom", "crash"})
    {
        const std::string text = std::string("rate 22050\nlength 2\ndrum ") + drum + " 0.1 0.8\n";
        const std::vector<int16_t> s = Build(text);
        const double length = Parse(text).voices[0].duration;
        // The drum starts at 0.1 s (sample 2205) and ends after the duration the parser gave its
        // voice. Before the start it must be exactly silent, and it must be loud within 2000
        // samples of it. Its last 20 samples must be quiet, everything from two samples after the
        // end must be zero, and a second build must give the same samples.
        const auto end = static_cast<size_t>((0.1 + length) * 22050);
        EXPECT_EQ(Peak(s, 0, 2205), 0) << drum;
        EXPECT_GT(Peak(s, 2205, 2205 + 2000), 5000) << drum;
        EXPECT_LT(Peak(s, end - 20, end), 300) << drum;
        EXPECT_EQ(Peak(s, end + 2), 0) << drum;
        EXPECT_EQ(s, Build(text)) << drum;
    }
}
} // namespace
