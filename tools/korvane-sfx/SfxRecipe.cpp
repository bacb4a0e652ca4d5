/*
 * Turns a text recipe of statements into a PSfxRecipe and renders that recipe as 16-bit samples.
 * ParseSfxRecipe hands each statement's words to one CPRecipeParser, whose shape statements
 * (envelope, filter, detune, transpose) change m_shape, and each later voice, sequence, drum or
 * beat copies that shape into the voices it adds. SynthesiseSfx mixes every voice into a buffer of
 * length times rate samples, all voices drawing in recipe order from one CPNoise, then applies the
 * echo, scales by gain and optional normalize, and clamps to int16. SfxWork estimates the cost of
 * that rendering from the same recipe.
 */
#include "tools/korvane-sfx/SfxRecipe.h"

#include "tools/common/TextParse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr double kPi = 3.14159265358979323846;
// Upper bound in seconds for the length, voice starts and durations, echo delay, envelope times
// and steps.
constexpr double kMaxLength = 600.0;
constexpr double kMaxFrequency = 100000.0;
constexpr double kMaxGain = 100.0;
constexpr size_t kMaxVoices = 100000;
// Shortest rise and release of an enveloped voice, so that none starts or stops with a click.
constexpr double kMinEdge = 0.002;

// Pairs a recipe word with its wave: kTones serves voice and sequence, kDrums serves drum and
// beat.
struct PWaveName
{
    const char* name;
    PSfxWave wave;
};

constexpr PWaveName kTones[] = {{"sine", PSfxWave::Sine},
                                {"square", PSfxWave::Square},
                                {"saw", PSfxWave::Saw},
                                {"triangle", PSfxWave::Triangle},
                                {"noise", PSfxWave::Noise}};
constexpr PWaveName kDrums[] = {{"kick", PSfxWave::Kick}, {"snare", PSfxWave::Snare},
                                {"hat", PSfxWave::Hat},   {"openhat", PSfxWave::OpenHat},
                                {"tom", PSfxWave::Tom},   {"crash", PSfxWave::Crash}};

// Accepts a word only if strtod consumes all of it and the value is finite: "12x" stops at 'x' and
// fails, and "1e999" overflows to infinity and fails.
bool ParseNumber(const std::string& word, double& value)
{
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    return end != word.c_str() && *end == '\0' && std::isfinite(value);
}

// Exact, case-sensitive match; `wave` is left untouched when nothing matches.
template <size_t N> bool FindWave(const PWaveName (&table)[N], const std::string& word, PSfxWave& wave)
{
    for (const PWaveName& entry : table)
        if (word == entry.name)
        {
            wave = entry.wave;
            return true;
        }
    return false;
}

// How long a drum rings, in seconds.
double DrumLength(PSfxWave wave)
{
    // Drum and Beat pass only waves from kDrums, so the default is not reached from the parser.
    switch (wave)
    {
    case PSfxWave::Kick:
        return 0.45;
    case PSfxWave::Snare:
        return 0.28;
    case PSfxWave::Hat:
        return 0.08;
    case PSfxWave::OpenHat:
        return 0.4;
    case PSfxWave::Tom:
        return 0.4;
    case PSfxWave::Crash:
        return 1.6;
    default:
        return 0.0;
    }
}

// What the statements before a voice set for it.
struct PVoiceShape
{
    PSfxEnvelope envelope;
    // A filter0 of 0 means no filter, because MixVoice filters only when filter0 is above 0; 0.707
    // is the Q used when a filter statement gives none.
    double filter0 = 0.0, filter1 = 0.0, resonance = 0.707;
    double detune = 0.0;
    // Semitones added to sequence notes only; voice takes its frequencies in Hz as written.
    double transpose = 0.0;
};

// One parser serves a whole text: m_shape carries over from statement to statement, while m_words,
// m_numbers and m_line describe only the statement in hand.
class CPRecipeParser
{
public:
    CPRecipeParser(PSfxRecipe& recipe, PTextLineError& error) : m_recipe(recipe), m_error(error) {}

    // Expects at least one word and dispatches on the first; each handler reports its own error
    // through Fail before answering false.
    bool Statement(const std::vector<std::string>& words, int line)
    {
        m_line = line;
        m_words = &words;
        const std::string& keyword = words[0];
        bool ok = false;
        if (keyword == "rate")
            ok = Rate();
        else if (keyword == "length")
            ok = Length();
        else if (keyword == "gain")
            ok = Numbers(1, 1) && InRange(0, -kMaxGain, kMaxGain, "gain: -100 ... 100") &&
                 Set(m_recipe.gain, m_numbers[0]);
        else if (keyword == "normalize")
            ok = Numbers(1, 1) &&
                 Check(m_numbers[0] > 0.0 && m_numbers[0] <= 1.0, "normalize: more than 0, at most 1") &&
                 Set(m_recipe.normalize, m_numbers[0]);
        else if (keyword == "loop")
            ok = Numbers(0, 0) && Set(m_recipe.loop, true);
        else if (keyword == "echo")
            ok = Echo();
        else if (keyword == "envelope")
            ok = Envelope();
        else if (keyword == "filter")
            ok = Filter();
        else if (keyword == "detune")
            ok = Numbers(1, 1) && InRange(0, 0.0, 1200.0, "detune: 0 ... 1200 cents") &&
                 Set(m_shape.detune, m_numbers[0]);
        else if (keyword == "transpose")
            ok = Numbers(1, 1) && InRange(0, -48.0, 48.0, "transpose: -48 ... 48 semitones") &&
                 Set(m_shape.transpose, m_numbers[0]);
        else if (keyword == "voice")
            ok = Voice();
        else if (keyword == "sequence")
            ok = Sequence();
        else if (keyword == "drum")
            ok = Drum();
        else if (keyword == "beat")
            ok = Beat();
        else
            return Fail("unknown statement '" + Printable(keyword) + "'");
        // The cap is checked after the statement has added its voices, so the statement that
        // crosses it fails with its voices already in the recipe.
        if (ok && m_recipe.voices.size() > kMaxVoices)
            return Fail("too many voices");
        return ok;
    }

private:
    bool Fail(const std::string& message) { return FailAtLine(m_error, m_line, message); }
    // True when the condition holds; otherwise the message is reported at the current line.
    bool Check(bool condition, const std::string& message) { return condition || Fail(message); }
    // Always true, so it can end an && chain; the cast converts the parsed double to the field's
    // type, such as rate.
    template <typename T, typename U> static bool Set(T& target, U value)
    {
        target = static_cast<T>(value);
        return true;
    }
    const std::string& Keyword() const { return (*m_words)[0]; }

    // Reads the numbers from word `first` on: at least `least`, at most `most` of them; with `more`, words
    // after those are left to the caller.
    bool Numbers(size_t least, size_t most, size_t first = 1, bool more = false)
    {
        const std::vector<std::string>& words = *m_words;
        m_numbers.clear();
        if (words.size() < first + least)
            return Fail(Keyword() + ": too few numbers");
        if (words.size() > first + most && !more)
            return Fail(Keyword() + ": too many words");
        for (size_t i = first; i < std::min(words.size(), first + most); ++i)
        {
            double value = 0.0;
            if (!ParseNumber(words[i], value))
                return Fail(Keyword() + ": '" + Printable(words[i]) + "' is no number");
            m_numbers.push_back(value);
        }
        return true;
    }

    // Bounds are inclusive; it reads m_numbers[index], so it must follow a Numbers call that read
    // at least index+1 numbers.
    bool InRange(size_t index, double low, double high, const char* message)
    {
        return Check(m_numbers[index] >= low && m_numbers[index] <= high, message);
    }

    bool Rate()
    {
        return Numbers(1, 1) && InRange(0, 8000, 96000, "rate: 8000 ... 96000 Hz") &&
               Set(m_recipe.rate, m_numbers[0]);
    }

    bool Length()
    {
        return Numbers(1, 1) &&
               Check(m_numbers[0] > 0.0 && m_numbers[0] <= kMaxLength,
                     "length: more than 0 and at most 600 seconds") &&
               Set(m_recipe.length, m_numbers[0]);
    }

    // Both numbers are checked before either field is written, so a bad feedback leaves the
    // earlier delay in place.
    bool Echo()
    {
        if (!Numbers(2, 2) || !InRange(0, 0.001, kMaxLength, "echo: the delay is 0.001 ... 600 seconds") ||
            !InRange(1, 0.0, 0.95, "echo: the feedback is 0 ... 0.95"))
            return false;
        m_recipe.echoDelay = m_numbers[0];
        m_recipe.echoFeedback = m_numbers[1];
        return true;
    }

    // "envelope fall" restores the default PSfxEnvelope; otherwise four numbers give attack,
    // decay, sustain level and release, with fall set to false. Either way, only voices added
    // afterwards are affected.
    bool Envelope()
    {
        const std::vector<std::string>& words = *m_words;
        if (words.size() == 2 && words[1] == "fall")
        {
            m_shape.envelope = PSfxEnvelope();
            return true;
        }
        if (!Numbers(4, 4))
            return false;
        if (!InRange(0, 0.0, kMaxLength, "envelope: the attack is 0 ... 600 seconds") ||
            !InRange(1, 0.0, kMaxLength, "envelope: the decay is 0 ... 600 seconds") ||
            !InRange(2, 0.0, 1.0, "envelope: the sustain level is 0 ... 1") ||
            !InRange(3, 0.0, kMaxLength, "envelope: the release is 0 ... 600 seconds"))
            return false;
        m_shape.envelope = {false, m_numbers[0], m_numbers[1], m_numbers[2], m_numbers[3]};
        return true;
    }

    // "filter off" zeroes both cut-offs and keeps the resonance. "filter 800" holds 800 Hz at Q
    // 0.707, and "filter 800 200 4" sweeps from 800 Hz to 200 Hz over each voice at Q 4.
    bool Filter()
    {
        const std::vector<std::string>& words = *m_words;
        if (words.size() == 2 && words[1] == "off")
        {
            m_shape.filter0 = m_shape.filter1 = 0.0;
            return true;
        }
        if (!Numbers(1, 3))
            return false;
        const double from = m_numbers[0];
        const double to = m_numbers.size() > 1 ? m_numbers[1] : from;
        const double q = m_numbers.size() > 2 ? m_numbers[2] : 0.707;
        if (!Check(from >= 20.0 && from <= kMaxFrequency && to >= 20.0 && to <= kMaxFrequency,
                   "filter: the cut-off is 20 ... 100000 Hz") ||
            !Check(q >= 0.5 && q <= 20.0, "filter: Q is 0.5 ... 20"))
            return false;
        m_shape.filter0 = from;
        m_shape.filter1 = to;
        m_shape.resonance = q;
        return true;
    }

    // The wave named by the second word.
    bool Tone(PSfxWave& wave)
    {
        return (m_words->size() > 1 && FindWave(kTones, (*m_words)[1], wave)) ||
               Fail("expected sine, square, saw, triangle or noise after " + Keyword());
    }

    // The drum named by the second word.
    bool DrumKind(PSfxWave& wave)
    {
        return (m_words->size() > 1 && FindWave(kDrums, (*m_words)[1], wave)) ||
               Fail("expected kick, snare, hat, openhat, tom or crash after " + Keyword());
    }

    // Adds a voice shaped by the statements before it.
    bool Add(PSfxWave wave, double start, double duration, double freq0, double freq1, double gain)
    {
        // Negative frequencies pass, since only their magnitude is bounded. The shape is copied
        // now, so later shape statements leave this voice unchanged.
        if (!Check(start >= 0.0 && start <= kMaxLength,
                   Keyword() + ": a voice starts at 0 ... 600 seconds") ||
            !Check(duration >= 0.0 && duration <= kMaxLength,
                   Keyword() + ": a duration is 0 ... 600 seconds") ||
            !Check(std::fabs(freq0) <= kMaxFrequency && std::fabs(freq1) <= kMaxFrequency,
                   Keyword() + ": a frequency is -100000 ... 100000 Hz") ||
            !Check(std::fabs(gain) <= kMaxGain, Keyword() + ": a gain is -100 ... 100"))
            return false;
        PSfxVoice voice;
        voice.wave = wave;
        voice.start = start;
        voice.duration = duration;
        voice.freq0 = freq0;
        voice.freq1 = freq1;
        voice.gain = gain;
        voice.envelope = m_shape.envelope;
        voice.filter0 = m_shape.filter0;
        voice.filter1 = m_shape.filter1;
        voice.resonance = m_shape.resonance;
        voice.detune = m_shape.detune;
        m_recipe.voices.push_back(voice);
        return true;
    }

    // voice WAVE START DURATION FREQ0 FREQ1 GAIN; MixVoice glides the frequency linearly from
    // FREQ0 to FREQ1.
    bool Voice()
    {
        PSfxWave wave = PSfxWave::Sine;
        if (!Tone(wave) || !Numbers(5, 5, 2))
            return false;
        const std::vector<double> n = m_numbers;
        return Add(wave, n[0], n[1], n[2], n[3], n[4]);
    }

    // sequence WAVE START STEP GAIN NOTE...: a note is a MIDI number, or numbers joined by + (a chord), - a
    // rest, _ holds the note before one step longer.
    bool Sequence()
    {
        const std::vector<std::string>& words = *m_words;
        PSfxWave wave = PSfxWave::Sine;
        constexpr size_t kNotes = 5;
        if (!Tone(wave) || !Numbers(3, 3, 2, true) || !CheckWords(kNotes))
            return false;
        const double start = m_numbers[0], step = m_numbers[1], gain = m_numbers[2];
        if (!Check(step > 0.0 && step <= kMaxLength,
                   "sequence: the step is more than 0, at most 600 seconds"))
            return false;
        // [lastFirst, lastEnd) are the voices of the last note. A rest or an opening _ leaves the
        // range empty, so a _ there lengthens nothing.
        size_t lastFirst = m_recipe.voices.size(), lastEnd = lastFirst;
        for (size_t i = kNotes; i < words.size(); ++i)
        {
            const std::string& word = words[i];
            if (word == "_")
            {
                for (size_t v = lastFirst; v < lastEnd; ++v)
                    m_recipe.voices[v].duration += step;
                continue;
            }
            lastFirst = lastEnd = m_recipe.voices.size();
            if (word == "-")
                continue;
            // Every word after the numbers is one step, holds and rests included, so position
            // comes from the word index.
            const double at = start + step * static_cast<double>(i - kNotes);
            size_t from = 0;
            // Splits on '+'; after the last part, `from` becomes size + 1 and the loop ends. A
            // trailing '+' yields an empty part, which fails ParseNumber.
            while (from <= word.size())
            {
                size_t plus = word.find('+', from);
                if (plus == std::string::npos)
                    plus = word.size();
                double note = 0.0;
                if (!ParseNumber(word.substr(from, plus - from), note) || note < 0 || note > 127)
                    return Fail("sequence: a note is a MIDI number 0 ... 127, notes joined by +, - or _");
                // The transpose is added after the 0 ... 127 check, so a transposed note may go
                // beyond it; Add still bounds the resulting frequency.
                note += m_shape.transpose;
                // Equal temperament: note 69 is 440 Hz and 12 notes double it, so 60 gives 440 ×
                // 2^(−9/12) ≈ 261.6 Hz.
                const double freq = 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
                if (!Add(wave, at, step, freq, freq, gain))
                    return false;
                from = plus + 1;
            }
            lastEnd = m_recipe.voices.size();
        }
        return true;
    }

    // Words from `first` on must exist (a sequence or a beat of nothing is a mistake).
    bool CheckWords(size_t first) { return Check(m_words->size() > first, Keyword() + ": nothing to play"); }

    // drum KIND START GAIN; DrumLength fixes the duration, and the zero frequencies go unused,
    // since DrumSample sets its own pitch.
    bool Drum()
    {
        PSfxWave wave = PSfxWave::Kick;
        if (!DrumKind(wave) || !Numbers(2, 2, 2))
            return false;
        const std::vector<double> n = m_numbers;
        return Add(wave, n[0], DrumLength(wave), 0.0, 0.0, n[1]);
    }

    // beat DRUM START STEP GAIN PATTERN...: one step a letter, x a hit at 0.6 of the gain, X one at the whole
    // gain, - or . a rest; the pattern may be cut into several words.
    bool Beat()
    {
        const std::vector<std::string>& words = *m_words;
        PSfxWave wave = PSfxWave::Kick;
        constexpr size_t kPattern = 5;
        if (!DrumKind(wave) || !Numbers(3, 3, 2, true) || !CheckWords(kPattern))
            return false;
        const double start = m_numbers[0], step = m_numbers[1], gain = m_numbers[2];
        if (!Check(step > 0.0 && step <= kMaxLength, "beat: the step is more than 0, at most 600 seconds"))
            return false;
        size_t index = 0;
        for (size_t i = kPattern; i < words.size(); ++i)
            for (char c : words[i])
            {
                const double at = start + step * static_cast<double>(index++);
                if (c == 'x' || c == 'X')
                {
                    if (!Add(wave, at, DrumLength(wave), 0.0, 0.0, c == 'X' ? gain : 0.6 * gain))
                        return false;
                }
                else if (c != '-' && c != '.')
                    return Fail("beat: a step is x, X, - or .");
            }
        return true;
    }

    PSfxRecipe& m_recipe;
    PTextLineError& m_error;
    PVoiceShape m_shape;
    // Points at the caller's words and is valid only during Statement.
    const std::vector<std::string>* m_words = nullptr;
    std::vector<double> m_numbers;
    int m_line = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Synthesis

// The noise all voices draw from, in the order they are mixed, so a build always gives the same file.
class CPNoise
{
public:
    // A 32-bit linear congruential step that wraps modulo 2^32. Its top 24 bits (0 ... 2^24−1) are
    // divided by 2^23 and lowered by 1, giving [−1, 1). The fixed seed and the mixing order make
    // the output repeatable, but a change to an earlier noise or drum voice shifts the noise of
    // every later one.
    double Next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return static_cast<double>(m_state >> 8) / 8388608.0 - 1.0;
    }

private:
    uint32_t m_state = 0x12345678u;
};

// The step a sawtooth or square takes at a wrap, smoothed over one sample on each side: it keeps high
// notes from folding back into the hearing range as harsh tones.
double PolyBlep(double phase, double dt)
{
    if (phase < dt)
    {
        const double t = phase / dt;
        return t + t - t * t - 1.0;
    }
    if (phase > 1.0 - dt)
    {
        const double t = (phase - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

double Oscillator(PSfxWave wave, double phase, double dt)
{
    switch (wave)
    {
    case PSfxWave::Sine:
        return std::sin(2.0 * kPi * phase);
    case PSfxWave::Square:
    {
        double half = phase + 0.5;
        half -= std::floor(half);
        // The naive ±1 square is corrected at both jumps: up at phase 0, and down at 0.5 through
        // the half-shifted phase.
        return (phase < 0.5 ? 1.0 : -1.0) + PolyBlep(phase, dt) - PolyBlep(half, dt);
    }
    case PSfxWave::Saw:
        return 2.0 * phase - 1.0 - PolyBlep(phase, dt);
    case PSfxWave::Triangle:
        // The triangle has no jumps, so it needs no correction. Noise and drums are made elsewhere
        // and get 0 here.
        return 4.0 * std::fabs(phase - 0.5) - 1.0;
    default:
        return 0.0;
    }
}

// A two-pole low-pass (a state-variable filter), stable at any cut-off below half the rate.
class CPLowPass
{
public:
    // The cut-off is clamped to 10 Hz ... 0.45 × rate, so the tan argument stays below π/2: at
    // 8000 Hz the highest cut-off is 3600 Hz. m_ic1 and m_ic2 are the two integrator states. Call
    // once per sample in order; MixVoice uses a fresh filter for each voice.
    double Run(double input, double cutoff, double q, double rate)
    {
        const double g = std::tan(kPi * std::clamp(cutoff, 10.0, 0.45 * rate) / rate);
        const double k = 1.0 / q;
        const double a1 = 1.0 / (1.0 + g * (g + k));
        const double a2 = g * a1;
        const double a3 = g * a2;
        const double v3 = input - m_ic2;
        const double v1 = a1 * m_ic1 + a2 * v3;
        const double v2 = m_ic2 + a2 * m_ic1 + a3 * v3;
        m_ic1 = 2.0 * v1 - m_ic1;
        m_ic2 = 2.0 * v2 - m_ic2;
        return v2;
    }

private:
    double m_ic1 = 0.0, m_ic2 = 0.0;
};

// A fall envelope rises over 4 ms, then falls as (1 − along)², reaching 0 at the end. Otherwise,
// with attack 0.01, decay 0.1, sustain 0.5 and release 0.2 over 1 s: t = 0.06 gives 1 − 0.5 ×
// 0.05/0.1 = 0.75, and t = 0.9 gives 0.5 × 0.1/0.2 = 0.25. The release ends at the duration and
// does not extend it.
double EnvelopeLevel(const PSfxEnvelope& envelope, double t, double duration, double along)
{
    if (envelope.fall)
    {
        const double rise = std::min(1.0, t / 0.004);
        return rise * (1.0 - along) * (1.0 - along);
    }
    const double attack = std::max(envelope.attack, kMinEdge);
    const double release = std::max(envelope.release, kMinEdge);
    double level = envelope.sustain;
    // A decay of 0 skips the next branch, because t is then never below attack + 0, so there is no
    // division by zero.
    if (t < attack)
        level = t / attack;
    else if (t < attack + envelope.decay)
        level = 1.0 - (1.0 - envelope.sustain) * (t - attack) / envelope.decay;
    const double left = duration - t;
    if (left < release)
        level *= std::max(0.0, left / release);
    return level;
}

// One sample of a drum `t` seconds after its start; `phase` and `last` are its own state.
double DrumSample(PSfxWave wave, double t, double rate, double& phase, double& last, CPNoise& noise)
{
    // One noise value is drawn per sample for every drum, tonal ones included, so each drum takes
    // a fixed share of the shared noise.
    const double white = noise.Next();
    const double bright = 0.5 * (white - last); // noise with its lows taken out
    last = white;
    switch (wave)
    {
    case PSfxWave::Kick:
        // The pitch glides from 148 Hz at the start toward 48 Hz, and a short burst of noise marks
        // the hit.
        phase += (48.0 + 100.0 * std::exp(-t * 30.0)) / rate;
        return std::sin(2.0 * kPi * phase) * std::exp(-t * 7.0) + 0.25 * white * std::exp(-t * 300.0);
    case PSfxWave::Snare:
        phase += 190.0 / rate;
        return 0.45 * std::sin(2.0 * kPi * phase) * std::exp(-t * 20.0) + 0.8 * white * std::exp(-t * 13.0);
    case PSfxWave::Hat:
        return 1.2 * bright * std::exp(-t * 70.0);
    case PSfxWave::OpenHat:
        return 1.2 * bright * std::exp(-t * 9.0);
    case PSfxWave::Tom:
        phase += (95.0 + 60.0 * std::exp(-t * 12.0)) / rate;
        return std::sin(2.0 * kPi * phase) * std::exp(-t * 8.0);
    case PSfxWave::Crash:
        return (bright + 0.2 * white) * std::exp(-t * 2.8);
    default:
        return 0.0;
    }
}

bool IsDrum(PSfxWave wave)
{
    // Counts every wave from Kick onward in PSfxWave's order as a drum.
    return wave >= PSfxWave::Kick;
}

void MixVoice(const PSfxRecipe& recipe, const PSfxVoice& voice, std::vector<double>& mix, CPNoise& noise)
{
    const size_t total = mix.size();
    const double rate = recipe.rate;
    const auto begin = static_cast<size_t>(voice.start * rate);
    if (total == 0 || (!recipe.loop && begin >= total))
        return;
    // Outside a loop a voice that outlasts the sound ends with it, and its envelope with it: no click.
    const double duration =
        recipe.loop ? voice.duration : std::min(voice.duration, static_cast<double>(total - begin) / rate);
    const auto count = static_cast<size_t>(duration * rate);
    if (count == 0)
        return;
    const size_t end = begin + count;
    // Detune splits the cents between two oscillators: 1200 cents gives f × 2^0.5 and f / 2^0.5,
    // each at half gain. Their phases start apart at 0 and 0.37.
    const double spread = voice.detune > 0.0 ? std::pow(2.0, voice.detune / 2400.0) : 1.0;
    const double oscillatorGain = voice.detune > 0.0 ? 0.5 : 1.0;
    double phase[2] = {0.0, 0.37};
    double drumPhase = 0.0, drumLast = 0.0;
    CPLowPass filter;
    for (size_t i = begin; i < end; ++i)
    {
        const size_t n = i - begin;
        const double t = static_cast<double>(n) / rate;
        const double along = static_cast<double>(n) / static_cast<double>(count);
        double sample = 0.0;
        if (IsDrum(voice.wave))
        {
            // Drums ignore the envelope: a 0.8 ms rise and a 5 ms fade, the fade measured from the
            // possibly shortened duration.
            const double edges = std::min({1.0, t / 0.0008, (duration - t) / 0.005});
            sample = DrumSample(voice.wave, t, rate, drumPhase, drumLast, noise) * std::max(0.0, edges);
        }
        else
        {
            if (voice.wave == PSfxWave::Noise)
                sample = noise.Next();
            else
            {
                const double freq = voice.freq0 + (voice.freq1 - voice.freq0) * along;
                for (int o = 0; o < (voice.detune > 0.0 ? 2 : 1); ++o)
                {
                    const double f = o == 0 ? freq * spread : freq / spread;
                    // Capped at 0.5 so the two PolyBlep regions cannot overlap.
                    const double dt = std::min(std::fabs(f) / rate, 0.5);
                    phase[o] += f / rate;
                    phase[o] -= std::floor(phase[o]);
                    sample += oscillatorGain * Oscillator(voice.wave, phase[o], dt);
                }
            }
            sample *= EnvelopeLevel(voice.envelope, t, duration, along);
        }
        if (voice.filter0 > 0.0)
            sample = filter.Run(sample, voice.filter0 + (voice.filter1 - voice.filter0) * along,
                                voice.resonance, rate);
        // Outside a loop the shortened duration keeps i below total; in a loop the modulo wraps
        // the tail onto the start.
        mix[i % total] += sample * voice.gain;
    }
}

// Delayed copies of the sound, each `feedback` times the one before (none for a delay as long as the sound).
// In a loop the copies that run past the end come back at the start, as they would when the loop plays on: a
// few turns round the loop settle them.
void ApplyEcho(const PSfxRecipe& recipe, std::vector<double>& mix)
{
    const size_t total = mix.size();
    const auto delay = static_cast<size_t>(recipe.echoDelay * recipe.rate);
    const double feedback = recipe.echoFeedback;
    // The delay is floored to whole samples.
    if (delay == 0 || delay >= total || feedback <= 0.0)
        return;
    if (!recipe.loop)
    {
        // Running forward in place, mix[i − delay] already holds its own echoes, so repeats fall
        // as feedback, feedback², and so on.
        for (size_t i = delay; i < total; ++i)
            mix[i] += feedback * mix[i - delay];
        return;
    }
    const std::vector<double> dry = mix;
    // Echoes below a millionth are left out.
    const double echoes = std::ceil(std::log(1e-6) / std::log(feedback));
    const auto turns = static_cast<size_t>(std::ceil(echoes * static_cast<double>(delay) / total)) + 1;
    const size_t wrap = delay % total;
    for (size_t turn = 0; turn < turns; ++turn)
        for (size_t i = 0; i < total; ++i)
            mix[i] = dry[i] + feedback * mix[(i + total - wrap) % total];
}
} // namespace

// Fields that no statement sets keep the values the recipe held before; the result is
// ForEachStatement's.
bool ParseSfxRecipe(const std::string& text, PSfxRecipe& recipe, PTextLineError& error)
{
    CPRecipeParser parser(recipe, error);
    int lastLine = 0;
    return ForEachStatement(
        text, [&](const std::vector<std::string>& words, int line) { return parser.Statement(words, line); },
        lastLine);
}

double SfxWork(const PSfxRecipe& recipe)
{
    // One unit per output sample, plus each voice's samples (doubled by detune, and capped at the
    // sound outside a loop), plus one pass over the sound for each echo turn in a loop, as in
    // ApplyEcho.
    const double total = std::floor(recipe.length * recipe.rate);
    double work = total;
    for (const PSfxVoice& voice : recipe.voices)
        work += std::min(voice.duration * recipe.rate, recipe.loop ? voice.duration * recipe.rate : total) *
                (voice.detune > 0.0 ? 2.0 : 1.0);
    const double delay = std::floor(recipe.echoDelay * recipe.rate);
    if (recipe.loop && recipe.echoFeedback > 0.0 && delay >= 1.0 && delay < total)
        work += total * (std::ceil(std::log(1e-6) / std::log(recipe.echoFeedback)) * delay / total + 1.0);
    return work;
}

std::vector<int16_t> SynthesiseSfx(const PSfxRecipe& recipe)
{
    const auto total = static_cast<size_t>(recipe.length * recipe.rate);
    std::vector<double> mix(total, 0.0);
    CPNoise noise;
    for (const PSfxVoice& voice : recipe.voices)
        MixVoice(recipe, voice, mix, noise);
    ApplyEcho(recipe, mix);
    // With peak 2.0, normalize 0.5 and gain 1, scale is 0.25, so the peak maps to 0.5 × 32767 and
    // rounds to 16384. A silent mix keeps scale at gain.
    double scale = recipe.gain;
    if (recipe.normalize > 0.0)
    {
        double peak = 0.0;
        for (double sample : mix)
            peak = std::max(peak, std::fabs(sample));
        if (peak > 0.0)
            scale *= recipe.normalize / peak;
    }
    std::vector<int16_t> samples(total);
    for (size_t i = 0; i < total; ++i)
        samples[i] = static_cast<int16_t>(std::lround(std::clamp(mix[i] * scale, -1.0, 1.0) * 32767.0));
    return samples;
}
