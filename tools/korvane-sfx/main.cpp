// korvane-sfx: synthesises sound effects and music from a short text recipe into 16-bit mono PCM WAVE files,
// and dumps the format of WAVE files. The demo's sounds and music are made with it at build time.

#include "files/FileReader.h"
#include "files/FileWriter.h"
#include "Sound/WaveReader.h"
#include "tools/common/TextParse.h"
#include "tools/common/ToolMain.h"
#include "tools/korvane-sfx/SfxRecipe.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// The help text, handed to RunBuildDumpTool together with the tool's name.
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
    "                          one tone, its pitch sliding from FREQ0 to FREQ1 Hz\n"
    "  sequence WAVE START STEP GAIN NOTE...\n"
    "                          a voice per NOTE, STEP apart: a MIDI note number, numbers joined by +\n"
    "                          (a chord), - (a rest) or _ (the note before lasts one step longer)\n"
    "  drum DRUM START GAIN    one drum: kick, snare, hat, openhat, tom or crash\n"
    "  beat DRUM START STEP GAIN PATTERN...\n"
    "                          a drum a step: x a hit at 0.6 x GAIN, X one at GAIN, - or . a rest\n"
    "shaping the voices after them:\n"
    "  envelope ATTACK DECAY SUSTAIN RELEASE\n"
    "                          rise, fall to SUSTAIN (0 ... 1), hold, die away over the last RELEASE\n"
    "  envelope fall           the default: a 4 ms rise, then dying away over the whole duration\n"
    "  filter HZ [HZ1 [Q]]     a low-pass, its cut-off sliding from HZ to HZ1 (Q default 0.707)\n"
    "  filter off              no filter (the default)\n"
    "  detune CENTS            two oscillators CENTS apart (0: one, the default)\n"
    "  transpose SEMITONES     added to the notes of sequences\n"
    "shaping the whole sound:\n"
    "  loop                    what rings past the end comes back at the start: the sound loops\n"
    "                          without a seam\n"
    "  echo DELAY FEEDBACK     delayed copies, each FEEDBACK (0 ... 0.95) times the one before\n"
    "  normalize PEAK          scales the sound so that its loudest sample is PEAK (0 ... 1)\n"
    "  gain FACTOR             scales the whole sound at the end (default 1)\n"
    "WAVE is sine, square, saw, triangle or noise. Samples past full scale are clipped.\n";

// Writes the 44-byte header of a mono 16-bit PCM WAVE, then the samples as they lie in memory. The
// channel count and sample width are fixed, so only `rate` varies. Example: 22050 samples at 22050
// Hz give 44100 data bytes and a RIFF size of 44136.
void WriteWave(const std::vector<int16_t>& samples, int rate, CPFileWriter& writer)
{
    // Two bytes per sample.
    const auto dataBytes = static_cast<int32_t>(samples.size() * sizeof(int16_t));
    const auto u16 = [&](uint16_t value) { writer.Write(&value, sizeof value); };
    writer.Write("RIFF", 4);
    // The RIFF size counts everything after these first 8 bytes: 4 for "WAVE", 24 for the fmt
    // chunk with its own header and 8 for the data chunk header, hence 36 plus the data.
    writer.WriteInt(36 + dataBytes);
    writer.Write("WAVEfmt ", 8);
    writer.WriteInt(16);
    // Format tag 1 (PCM), then 1 channel.
    u16(1);
    u16(1);
    writer.WriteInt(rate);
    // The byte rate is the rate times the 2-byte block of one 16-bit mono sample, and that block
    // size is the next field.
    writer.WriteInt(rate * 2);
    u16(2);
    u16(16);
    writer.Write("data", 4);
    writer.WriteInt(dataBytes);
    writer.Write(samples.data(), static_cast<size_t>(dataBytes));
}

// Prints a wave's format fields and data size, one per line, from the bytes the reader holds. A
// wave the WaveReader can't open answers Fail's value instead of 0.
int Dump(const std::string& path, CPFileReader& reader)
{
    WaveReader wave;
    if (Failed(wave.OpenMemory(reader.GetData(), static_cast<size_t>(reader.GetDataSize()))))
        return Fail(path + ": not a wave that can be read");
    // Read only after OpenMemory has succeeded.
    const PWaveFormat& format = *wave.GetFormat();
    std::printf("format %u\nchannels %u\nrate %u\nbits %u\nblock %u\nextra %zu\ndata %u\n", format.formatTag,
                format.channels, format.samplesPerSec, format.bitsPerSample, format.blockAlign,
                format.extra.size(), wave.GetDataSize());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // The build step parses, synthesises and writes. A parse failure answers false with `error`
    // already filled by ParseSfxRecipe, and nothing is written.
    return RunBuildDumpTool(
        {"korvane-sfx", kUsage}, argc, argv,
        [](const std::string& text, CPFileWriter& writer, PTextLineError& error)
        {
            PSfxRecipe recipe;
            if (!ParseSfxRecipe(text, recipe, error))
                return false;
            // The recipe's rate goes into the header, so the file plays at the rate the samples
            // were made for.
            WriteWave(SynthesiseSfx(recipe), recipe.rate, writer);
            return true;
        },
        Dump);
}
