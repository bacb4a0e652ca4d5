// Writes the input of a machine pilot that continues a demo game at a given level and flies it: on the
// title's menu Down and Space choose "Continue", then Space is held (the guns fire all the time) while the
// ship sweeps left and right along the bottom of the play field. Where it turns comes from a small generator
// seeded with PATTERN, so another PATTERN is another flight. Also writes DIR/Data/game.dat with LEVEL as
// the last level reached and the default table, so that "Continue" starts that level.
//
// The recording has FRAMES frames of 0.05 s and no state hashes: the game adds them when it replays it with
// --record, and that recording is the one kept (tests/data/README.md).
//
//   korvane_pilot LEVEL PATTERN FRAMES OUT.rec DIR

#include "app/Progress.h"
#include "core/Numbers.h"
#include "files/DiskPath.h"
#include "files/FileWriter.h"
#include "Input/InputRecording.h"
#include "Input/KeyNames.h" // Required for: kKeyCodeCount

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr uint8_t kDown = 0xD0, kLeft = 0xCB, kRight = 0xCD, kSpace = 0x39;
constexpr float kStep = 0.05f; // frames of 0.05 s: a level in a few thousand frames

// The frames of the menu: Down at 10, Space at 20 (each held two frames); the fire button goes down again
// once the game has the keys, after the fade.
constexpr int kMenuDown = 10, kMenuChoose = 20, kFlightStart = 40;

// A small linear congruential generator: the same flight for the same PATTERN everywhere.
class CPPattern
{
public:
    explicit CPPattern(uint32_t seed) : m_state(seed * 2654435761u + 1) {}
    int Between(int low, int high)
    {
        m_state = m_state * 1664525u + 1013904223u;
        return low + static_cast<int>((m_state >> 8) % static_cast<uint32_t>(high - low + 1));
    }

private:
    uint32_t m_state;
};

// The keys held at each frame of the flight. The ship goes down to the bottom of the play field first and
// stays there, farthest from the enemies, and never stops: it sweeps to a point drawn on one side, turns
// there and sweeps to a point on the other, so aimed shots miss it. Its place is reckoned as the ship's
// script moves it: x starts at 0 with the level and a held arrow moves it 9 units a second. An odd PATTERN
// takes the spread in hand instead of the bullets.
std::vector<PKeyState> Fly(uint32_t seed, int frames)
{
    constexpr double kMove = 9.0 * kStep;
    constexpr uint8_t kNextWeapon = 0x1D; // LCtrl
    std::vector<PKeyState> keys(static_cast<size_t>(frames), PKeyState{});
    CPPattern pattern(seed);
    double x = 0.0;
    int heading = 1;
    double turn = pattern.Between(15, 65) / 10.0;
    for (int frame = kFlightStart; frame < frames; ++frame)
    {
        PKeyState& held = keys[size_t(frame)];
        held[kSpace] = kKeyDown;
        if (frame < kFlightStart + 8)
            held[kDown] = kKeyDown;
        if (heading * x >= turn)
        {
            heading = -heading;
            turn = pattern.Between(15, 65) / 10.0;
        }
        held[heading > 0 ? kRight : kLeft] = kKeyDown;
        x += heading * kMove;
    }
    if (seed % 2 == 1)
        keys[size_t(kFlightStart + 10)][kNextWeapon] = kKeyDown;
    for (int i = 0; i < 2; ++i)
    {
        keys[size_t(kMenuDown + i)][kDown] = kKeyDown;
        keys[size_t(kMenuChoose + i)][kSpace] = kKeyDown;
    }
    return keys;
}
} // namespace

int main(int argc, char** argv)
{
    long long level = 0, seed = 0, frames = 0;
    if (argc != 6 || !ParseWholeInteger(argv[1], 1, 3, level) ||
        !ParseWholeInteger(argv[2], 0, UINT32_MAX, seed) ||
        !ParseWholeInteger(argv[3], kFlightStart + 1, 1000000, frames))
    {
        std::fprintf(stderr, "usage: korvane_pilot LEVEL(1-3) PATTERN FRAMES OUT.rec DIR\n");
        return 2;
    }

    PRecording recording;
    recording.seed = 1;
    PKeyState before{};
    for (const PKeyState& keys : Fly(static_cast<uint32_t>(seed), static_cast<int>(frames)))
    {
        PRecordedFrame frame;
        frame.deltaTime = kStep;
        frame.mouseRead = true;
        frame.keyboardRead = true;
        for (int code = 0; code < kKeyCodeCount; ++code)
            if (IsKeyDown(keys, code) != IsKeyDown(before, code))
                frame.toggledKeys.push_back(static_cast<uint8_t>(code));
        before = keys;
        recording.frames.push_back(frame);
    }
    const std::vector<uint8_t> bytes = WriteRecording(recording);
    if (!WriteFileAtomically(argv[4], bytes.data(), bytes.size()))
    {
        std::fprintf(stderr, "korvane_pilot: cannot write %s\n", argv[4]);
        return 1;
    }

    CPGameProgress progress;
    const std::string dataDir = std::string(argv[5]) + "/Data";
    MakeFolderFor(dataDir + "/game.dat");
    progress.SetSavePath(dataDir + "/game.dat");
    progress.SetLastLevel(static_cast<int32_t>(level));
    if (!IsDiskFile(dataDir + "/game.dat"))
    {
        std::fprintf(stderr, "korvane_pilot: cannot write %s/game.dat\n", dataDir.c_str());
        return 1;
    }
    return 0;
}
