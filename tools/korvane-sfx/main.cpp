// korvane-sfx: synthesises sound effects and music from a short text recipe into 16-bit mono PCM WAVE files,
// and dumps the format of WAVE files. The demo's sounds and music are made with it at build time.

#include "files/FileReader.h"
#include "files/FileWriter.h"
#include "Sound/WaveReader.h"
#include "tools/common/TextParse.h"
#include "tools/common/ToolMain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
const char kUsage[] =
    "usage: korvane-sfx build INPUT.txt OUTPUT.wav\n"
    "                          synthesise the recipe INPUT.txt into the wave OUTPUT.wav\n"
    "       korvane-sfx dump FILE.wav\n"
    "                          print the format and the data size of a wave\n"
    "       korvane-sfx --help\n"
    "recipe (one statement a line, # starts a comment; times in seconds):\n"
    "  rate HZ                 sample rate (8000 ... 96000, default 22050)\n"
    "  length SECONDS          length of the sound (at most 600)\n"
    "  voice WAVE START DURATION FREQ0 FREQ1 GAIN\n"
    "                          one tone, its pitch sliding from FREQ0 to FREQ1 Hz; it starts at once and\n"
    "                          dies away to silence over its duration\n"
    "  sequence WAVE START STEP GAIN NOTE...\n"
    "                          a voice per NOTE (a MIDI note number, or - for a rest), STEP apart\n"
    "  gain FACTOR             scales the whole sound at the end (default 1)\n"
    "WAVE is sine, square, saw or noise. Samples past full scale are clipped.\n";

enum class PWave
{
    Sine,
    Square,
    Saw,
    Noise,
};

struct PVoice
{
    PWave wave;
    double start, duration, freq0, freq1, gain;
};

struct PRecipe
{
    int rate = 22050;
    double length = 1.0;
    double gain = 1.0;
    std::vector<PVoice> voices;
};

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxLength = 600.0;
constexpr size_t kMaxVoices = 100000;

bool ParseNumber(const std::string& word, double& value)
{
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    return end != word.c_str() && *end == '\0' && std::isfinite(value);
}

bool ParseWave(const std::string& word, PWave& wave)
{
    static const std::pair<const char*, PWave> kWaves[] = {
        {"sine", PWave::Sine}, {"square", PWave::Square}, {"saw", PWave::Saw}, {"noise", PWave::Noise}};
    for (const auto& [name, value] : kWaves)
        if (word == name)
        {
            wave = value;
            return true;
        }
    return false;
}

bool ParseRecipe(const std::string& text, PRecipe& recipe, PTextLineError& error)
{
    int lastLine = 0;
    const auto statement = [&](const std::vector<std::string>& words, int line)
    {
        const std::string& keyword = words[0];
        std::vector<double> numbers;
        PWave wave = PWave::Sine;
        const bool hasWave = keyword == "voice" || keyword == "sequence";
        if (hasWave && (words.size() < 2 || !ParseWave(words[1], wave)))
            return FailAtLine(error, line, "expected sine, square, saw or noise after " + keyword);
        const size_t first = hasWave ? 2 : 1;
        const size_t count = keyword == "voice" ? 5 : keyword == "sequence" ? 3 : 1;
        if (words.size() < first + count)
            return FailAtLine(error, line, keyword + ": too few numbers");
        for (size_t i = first; i < first + count; ++i)
        {
            double value = 0.0;
            if (!ParseNumber(words[i], value))
                return FailAtLine(error, line, keyword + ": '" + Printable(words[i]) + "' is no number");
            numbers.push_back(value);
        }
        if (keyword == "rate")
        {
            if (numbers[0] < 8000 || numbers[0] > 96000)
                return FailAtLine(error, line, "rate: 8000 ... 96000 Hz");
            recipe.rate = static_cast<int>(numbers[0]);
        }
        else if (keyword == "length")
        {
            if (!(numbers[0] > 0.0 && numbers[0] <= kMaxLength))
                return FailAtLine(error, line, "length: more than 0 and at most 600 seconds");
            recipe.length = numbers[0];
        }
        else if (keyword == "gain")
            recipe.gain = numbers[0];
        else if (keyword == "voice")
            recipe.voices.push_back({wave, numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]});
        else if (keyword == "sequence")
        {
            for (size_t i = first + count; i < words.size(); ++i)
            {
                double note = 0.0;
                const double start = numbers[0] + numbers[1] * static_cast<double>(i - first - count);
                if (words[i] == "-")
                    continue;
                if (!ParseNumber(words[i], note) || note < 0 || note > 127)
                    return FailAtLine(error, line, "sequence: a note is a MIDI number 0 ... 127 or -");
                const double freq = 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
                recipe.voices.push_back({wave, start, numbers[1], freq, freq, numbers[2]});
            }
        }
        else
            return FailAtLine(error, line, "unknown statement '" + Printable(keyword) + "'");
        if (recipe.voices.size() > kMaxVoices)
            return FailAtLine(error, line, "too many voices");
        return true;
    };
    return ForEachStatement(text, statement, lastLine);
}

// The samples of the recipe, 16-bit. The noise comes from a fixed generator, so a build always gives the same
// file.
std::vector<int16_t> Synthesise(const PRecipe& recipe)
{
    const size_t total = static_cast<size_t>(recipe.length * recipe.rate);
    std::vector<double> mix(total, 0.0);
    uint32_t noise = 0x12345678u;
    for (const PVoice& voice : recipe.voices)
    {
        const auto begin = static_cast<size_t>(std::max(0.0, voice.start) * recipe.rate);
        const auto end =
            std::min(total, begin + static_cast<size_t>(std::max(0.0, voice.duration) * recipe.rate));
        double phase = 0.0;
        const double attack = 0.004 * recipe.rate;
        for (size_t i = begin; i < end; ++i)
        {
            const double along = static_cast<double>(i - begin) / static_cast<double>(end - begin);
            const double freq = voice.freq0 + (voice.freq1 - voice.freq0) * along;
            phase += freq / recipe.rate;
            phase -= std::floor(phase);
            double sample = 0.0;
            switch (voice.wave)
            {
            case PWave::Sine:
                sample = std::sin(2.0 * kPi * phase);
                break;
            case PWave::Square:
                sample = phase < 0.5 ? 1.0 : -1.0;
                break;
            case PWave::Saw:
                sample = 2.0 * phase - 1.0;
                break;
            case PWave::Noise:
                noise = noise * 1664525u + 1013904223u;
                sample = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
                break;
            }
            const double rise = std::min(1.0, static_cast<double>(i - begin) / attack);
            const double fall = (1.0 - along) * (1.0 - along);
            mix[i] += sample * voice.gain * rise * fall;
        }
    }
    std::vector<int16_t> samples(total);
    for (size_t i = 0; i < total; ++i)
        samples[i] = static_cast<int16_t>(std::clamp(mix[i] * recipe.gain, -1.0, 1.0) * 32767.0);
    return samples;
}

void WriteWave(const std::vector<int16_t>& samples, int rate, CPFileWriter& writer)
{
    const auto dataBytes = static_cast<int32_t>(samples.size() * sizeof(int16_t));
    const auto u16 = [&](uint16_t value) { writer.Write(&value, sizeof value); };
    writer.Write("RIFF", 4);
    writer.WriteInt(36 + dataBytes);
    writer.Write("WAVEfmt ", 8);
    writer.WriteInt(16);
    u16(1);
    u16(1);
    writer.WriteInt(rate);
    writer.WriteInt(rate * 2);
    u16(2);
    u16(16);
    writer.Write("data", 4);
    writer.WriteInt(dataBytes);
    writer.Write(samples.data(), static_cast<size_t>(dataBytes));
}

int Dump(const std::string& path, CPFileReader& reader)
{
    WaveReader wave;
    if (Failed(wave.OpenMemory(reader.GetData(), static_cast<size_t>(reader.GetDataSize()))))
        return Fail(path + ": not a wave that can be read");
    const PWaveFormat& format = *wave.GetFormat();
    std::printf("format %u\nchannels %u\nrate %u\nbits %u\nblock %u\nextra %zu\ndata %u\n", format.formatTag,
                format.channels, format.samplesPerSec, format.bitsPerSample, format.blockAlign,
                format.extra.size(), wave.GetDataSize());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    return RunBuildDumpTool(
        {"korvane-sfx", kUsage}, argc, argv,
        [](const std::string& text, CPFileWriter& writer, PTextLineError& error)
        {
            PRecipe recipe;
            if (!ParseRecipe(text, recipe, error))
                return false;
            WriteWave(Synthesise(recipe), recipe.rate, writer);
            return true;
        },
        Dump);
}
