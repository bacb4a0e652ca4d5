#pragma once
// A run's input on disk: what the keyboard, mouse and pads gave each frame, that frame's delta time, the
// random seed, and at fixed intervals (kHashInterval) a 64-bit hash of the game's state. Fed back through the
// input task, it plays the same run again, and a hash that differs names the frame where the replay left it.
// docs/input.md describes the file.

#include "core/Math.h"
#include "Input/InputDevice.h"

#include <bit> // Required for: std::bit_cast
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr uint32_t kRecordingVersion = 1;
inline constexpr int32_t kHashInterval = 60;

// One frame of a recording: the device reads of the frame and what they answered.
struct PRecordedFrame
{
    float deltaTime = 0.0f;
    bool mouseRead = false; // false: the mouse read reported lost input
    PMouseState mouse;
    bool keyboardRead = false;        // false: the keyboard read reported lost input
    std::vector<uint8_t> toggledKeys; // codes that went down or up since the last successful keyboard read
    bool hasHash = false;
    uint64_t hash = 0;
};

struct PRecording
{
    uint32_t seed = 0;
    std::vector<PRecordedFrame> frames;
};

// The recording's file image.
std::vector<uint8_t> WriteRecording(const PRecording& recording);
// Parses a file image. False, with a one-line reason in `error`, when the bytes are not a recording, come
// from another version, are cut short or are corrupt; `recording` then holds the frames read whole.
bool ParseRecording(std::span<const uint8_t> bytes, PRecording& recording, std::string& error);
// Reads and parses the file at the disk path `path`; the reason names the file.
bool LoadRecording(const std::string& path, PRecording& recording, std::string& error);

// The FNV-1a hash of the game's state, fed field by field.
class CPStateHash
{
public:
    void Add(const void* bytes, size_t n)
    {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        for (size_t i = 0; i < n; ++i)
            m_hash = (m_hash ^ p[i]) * 0x100000001B3ull;
    }
    void Add(uint32_t value) { Add(&value, sizeof value); }
    void Add(int32_t value) { Add(&value, sizeof value); }
    void Add(float value) { Add(std::bit_cast<uint32_t>(value)); }
    void Add(PVector3 v)
    {
        Add(v.x);
        Add(v.y);
        Add(v.z);
    }
    uint64_t Get() const { return m_hash; }

private:
    uint64_t m_hash = 0xCBF29CE484222325ull;
};

// Adds the state of the play in progress to the hash; the level installs one while it exists (it hashes the
// score, the lives, the scroll and the positions of the player and of every enemy in play).
using PPlayStateHasher = void (*)(CPStateHash& hash);
// Replaces the hasher; null leaves the hash to the random generator alone.
void SetPlayStateHasher(PPlayStateHasher hasher);

// The hash of the game's state that recordings keep: the random generator's, then the play's.
uint64_t HashGameState();

// Collects the frames of a run, then writes them.
class CPInputRecorder
{
public:
    CPInputRecorder(std::string path, uint32_t seed);

    void AddFrame(float deltaTime, bool mouseRead, const PMouseState& mouse, bool keyboardRead,
                  const PKeyState& keys, bool hasHash, uint64_t hash);
    // Replaces the file at `path` with the recording as a whole. False (errno tells why) when it can't.
    bool Save() const;
    const std::string& GetPath() const { return m_path; }
    const PRecording& GetRecording() const { return m_recording; }

private:
    std::string m_path;
    PRecording m_recording;
    PKeyState m_keys{};
};

// Hands out the frames of a recording in order, with the key state they build.
class CPInputReplay
{
public:
    explicit CPInputReplay(PRecording recording);

    // The next frame, or null when the recording has ended.
    const PRecordedFrame* NextFrame();
    // The frame NextFrame hands out next, left where it is; at the end, the first frame when `wrap` (a looped
    // replay starts again there), else null.
    const PRecordedFrame* PeekFrame(bool wrap) const;
    // Back to the first frame, with every key up.
    void Rewind();
    // The key state after the frames handed out so far.
    const PKeyState& GetKeys() const { return m_keys; }
    size_t GetFrameCount() const { return m_recording.frames.size(); }

private:
    PRecording m_recording;
    size_t m_next = 0;
    PKeyState m_keys{};
};
