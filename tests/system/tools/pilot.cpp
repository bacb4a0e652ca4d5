// Writes the input of a machine pilot that continues a demo game at a given level and flies it: on the
// title's menu Down and Space choose "Continue", then Space is held (the guns fire all the time) while the
// ship flies one of two styles:
//   weave   sweeps left and right across the play field, often to its edge, with short climbs and dives
//           between the sweeps;
//   bottom  goes down to the bottom of the play field and sweeps along it without stopping.
// The lengths of the moves come from a small generator seeded with PATTERN, so another PATTERN is another
// flight. Also writes DIR/Data/game.dat with LEVEL as the last level reached and the default table, so that
// "Continue" starts that level.
//
// The recording has FRAMES frames of 0.05 s and no state hashes: the game adds them when it replays it with
// --record, and that recording is the one kept (tests/data/README.md).
//
//   korvane_pilot LEVEL STYLE PATTERN FRAMES OUT.rec DIR

#include "app/Progress.h"
#include "core/Numbers.h"
#include "files/DiskPath.h"
#include "files/FileWriter.h"
#include "Input/InputRecording.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr uint8_t kUp = 0xC8, kDown = 0xD0, kLeft = 0xCB, kRight = 0xCD, kSpace = 0x39, kNextWeapon = 0x1D;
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

// The weave: a sweep to one side (long enough to reach the edge or not), then a short climb or dive or
// none, and the other way.
void Weave(uint32_t seed, std::vector<PKeyState>& keys)
{
    const int frames = static_cast<int>(keys.size());
    CPPattern pattern(seed);
    bool right = true;
    int frame = kFlightStart;
    while (frame < frames)
    {
        const int sweep = pattern.Between(14, 36);
        const int move = pattern.Between(0, 2);
        const int moveFrames = pattern.Between(2, 7);
        for (int i = 0; i < sweep && frame < frames; ++i, ++frame)
            keys[size_t(frame)][right ? kRight : kLeft] = kKeyDown;
        for (int i = 0; move != 0 && i < moveFrames && frame < frames; ++i, ++frame)
            keys[size_t(frame)][move == 1 ? kUp : kDown] = kKeyDown;
        right = !right;
    }
}

// Along the bottom, farthest from the enemies, never stopping: the ship sweeps to a point drawn on one side,
// turns there and sweeps to a point on the other, so aimed shots miss it. Its place is reckoned as the ship's
// script moves it: x starts at 0 with the level and a held arrow moves it 9 units a second. An odd PATTERN
// takes the spread in hand instead of the bullets.
void Bottom(uint32_t seed, std::vector<PKeyState>& keys)
{
    constexpr double kMove = 9.0 * kStep;
    CPPattern pattern(seed);
    double x = 0.0;
    int heading = 1;
    double turn = pattern.Between(15, 65) / 10.0;
    for (size_t frame = kFlightStart; frame < keys.size(); ++frame)
    {
        if (frame < kFlightStart + 8)
            keys[frame][kDown] = kKeyDown;
        if (heading * x >= turn)
        {
            heading = -heading;
            turn = pattern.Between(15, 65) / 10.0;
        }
        keys[frame][heading > 0 ? kRight : kLeft] = kKeyDown;
        x += heading * kMove;
    }
    if (seed % 2 == 1 && keys.size() > kFlightStart + 10)
        keys[kFlightStart + 10][kNextWeapon] = kKeyDown;
}

// The keys held at each frame: the menu's, then the flight's with the guns firing.
std::vector<PKeyState> Fly(bool weave, uint32_t seed, int frames)
{
    std::vector<PKeyState> keys(static_cast<size_t>(frames), PKeyState{});
    if (weave)
        Weave(seed, keys);
    else
        Bottom(seed, keys);
    for (int frame = kFlightStart; frame < frames; ++frame)
        keys[size_t(frame)][kSpace] = kKeyDown;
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
    const std::string style = argc == 7 ? argv[2] : "";
    if (argc != 7 || !ParseWholeInteger(argv[1], 1, 3, level) || (style != "weave" && style != "bottom") ||
        !ParseWholeInteger(argv[3], 0, UINT32_MAX, seed) ||
        !ParseWholeInteger(argv[4], kFlightStart + 11, 1000000, frames))
    {
        std::fprintf(stderr, "usage: korvane_pilot LEVEL(1-3) weave|bottom PATTERN FRAMES OUT.rec DIR\n");
        return 2;
    }

    CPInputRecorder recorder(argv[5], 1);
    for (const PKeyState& keys : Fly(style == "weave", static_cast<uint32_t>(seed), static_cast<int>(frames)))
        recorder.AddFrame(kStep, true, PMouseState{}, true, keys, false, 0);
    if (!recorder.Save())
    {
        std::fprintf(stderr, "korvane_pilot: cannot write %s\n", argv[5]);
        return 1;
    }

    CPGameProgress progress;
    const std::string dataDir = std::string(argv[6]) + "/Data";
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
