/*
 * Turns a run's input into a little-endian file image and back, loads one from disk, and hands its
 * frames out again. WriteRecording lays down the magic, the version and the seed, then one tagged
 * record per frame whose flags byte decides which fields follow, and closes with an end tag and
 * the frame count. ParseRecording walks the same layout through a bounds-checked cursor and
 * rejects any byte it can't account for. The recorder stores each successful keyboard read as the
 * codes whose down bit changed, and the replay rebuilds the key state by flipping those bits in
 * order, so both must start with every key up.
 */
#include "Input/InputRecording.h"

#include "core/Random.h"
#include "files/FileWriter.h" // Required for: WriteFileAtomically()

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// The eight bytes every file image opens with; ParseRecording compares them before it reads
// anything else.
constexpr char kMagic[8] = {'K', 'O', 'R', 'V', 'I', 'N', 'P', '\x1A'};
constexpr uint8_t kFrameTag = 'F';
constexpr uint8_t kEndTag = 'E';
// Largest delta time, in seconds, that ParseRecording accepts; a larger, negative or non-finite
// one marks the frame corrupt.
constexpr float kLongestFrame = 10.0f;

// Bits of a frame's flags byte, each saying that an optional field follows; kKnownFlags is their
// union (1 | 2 | 4 | 8 = 15), and any other bit makes the frame corrupt.
enum PFrameFlags : uint8_t
{
    kMouseRead = 1,
    kKeyboardRead = 2,
    kHasHash = 4,
    kMouseMotion = 8,
    kKnownFlags = 15,
};

void PutU8(std::vector<uint8_t>& out, uint8_t value)
{
    out.push_back(value);
}

// Lowest byte first, the order CPByteCursor reads back: 0x1234 is written as 0x34, 0x12.
void PutU16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutU64(std::vector<uint8_t>& out, uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// Little-endian reads over the file image that never leave it: a read past the end answers false.
class CPByteCursor
{
public:
    explicit CPByteCursor(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    bool U8(uint8_t& value)
    {
        return Take(1, [&](const uint8_t* p) { value = p[0]; });
    }
    bool U16(uint16_t& value)
    {
        return Take(2, [&](const uint8_t* p) { value = static_cast<uint16_t>(p[0] | (p[1] << 8)); });
    }
    bool U32(uint32_t& value)
    {
        return Take(4,
                    [&](const uint8_t* p)
                    {
                        value = 0;
                        // Walks from the highest-addressed byte down, so the first byte lands in
                        // the low eight bits: bytes 01 00 00 00 give 1.
                        for (int i = 3; i >= 0; --i)
                            value = (value << 8) | p[i];
                    });
    }
    bool U64(uint64_t& value)
    {
        return Take(8,
                    [&](const uint8_t* p)
                    {
                        value = 0;
                        for (int i = 7; i >= 0; --i)
                            value = (value << 8) | p[i];
                    });
    }
    bool I32(int32_t& value)
    {
        uint32_t bits = 0;
        const bool ok = U32(bits);
        // On a short read `bits` keeps its 0, so `value` becomes 0 while false is answered.
        value = static_cast<int32_t>(bits);
        return ok;
    }
    bool F32(float& value)
    {
        uint32_t bits = 0;
        const bool ok = U32(bits);
        value = std::bit_cast<float>(bits);
        return ok;
    }
    // Hands back a pointer into the image, not a copy; it is only usable while the bytes the
    // cursor was built over live.
    bool Bytes(size_t n, const uint8_t*& start)
    {
        return Take(n, [&](const uint8_t* p) { start = p; });
    }
    size_t GetPosition() const { return m_position; }
    size_t GetRemaining() const { return m_bytes.size() - m_position; }

private:
    template <class F> bool Take(size_t n, F use)
    {
        // Comparing n with the remaining count, rather than adding n to the position, means no n
        // can wrap around past the end.
        if (n > GetRemaining())
            return false;
        use(m_bytes.data() + m_position);
        m_position += n;
        return true;
    }

    std::span<const uint8_t> m_bytes;
    size_t m_position = 0;
};

// Null until SetPlayStateHasher installs one; HashGameState then hashes the random state alone.
PPlayStateHasher g_playStateHasher = nullptr;
} // namespace

std::vector<uint8_t> WriteRecording(const PRecording& recording)
{
    std::vector<uint8_t> out(std::begin(kMagic), std::end(kMagic));
    PutU32(out, kRecordingVersion);
    PutU32(out, recording.seed);
    for (const PRecordedFrame& frame : recording.frames)
    {
        // Motion is written only when something moved, so a still mouse costs no twelve bytes, and
        // a frame whose mouse read failed never carries motion.
        const bool motion = frame.mouse.dx != 0 || frame.mouse.dy != 0 || frame.mouse.wheel != 0;
        uint8_t flags = 0;
        flags |= frame.mouseRead ? kMouseRead : 0;
        flags |= frame.keyboardRead ? kKeyboardRead : 0;
        flags |= frame.hasHash ? kHasHash : 0;
        flags |= frame.mouseRead && motion ? kMouseMotion : 0;
        PutU8(out, kFrameTag);
        // The raw float bits, so a replay gets exactly the delta time that was recorded.
        PutU32(out, std::bit_cast<uint32_t>(frame.deltaTime));
        PutU8(out, flags);
        if (flags & kMouseMotion)
        {
            PutU32(out, static_cast<uint32_t>(frame.mouse.dx));
            PutU32(out, static_cast<uint32_t>(frame.mouse.dy));
            PutU32(out, static_cast<uint32_t>(frame.mouse.wheel));
        }
        if (flags & kMouseRead)
            PutU8(out, frame.mouse.buttons);
        if (flags & kKeyboardRead)
        {
            // Sixteen bits, because all 256 codes may toggle in one frame and 256 does not fit a
            // byte.
            PutU16(out, static_cast<uint16_t>(frame.toggledKeys.size()));
            out.insert(out.end(), frame.toggledKeys.begin(), frame.toggledKeys.end());
        }
        if (flags & kHasHash)
            PutU64(out, frame.hash);
    }
    PutU8(out, kEndTag);
    // ParseRecording requires this count to equal the frames it read and nothing to follow it.
    PutU32(out, static_cast<uint32_t>(recording.frames.size()));
    return out;
}

bool ParseRecording(std::span<const uint8_t> bytes, PRecording& recording, std::string& error)
{
    // Cleared first, so on failure `recording` holds only the frames read whole.
    recording = PRecording{};
    CPByteCursor in(bytes);
    const uint8_t* magic = nullptr;
    if (!in.Bytes(sizeof kMagic, magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0)
    {
        error = "is not an input recording";
        return false;
    }
    uint32_t version = 0;
    if (!in.U32(version) || !in.U32(recording.seed))
    {
        error = "is truncated in its header";
        return false;
    }
    if (version != kRecordingVersion)
    {
        error = "has format version " + std::to_string(version) + "; this program reads version " +
                std::to_string(kRecordingVersion);
        return false;
    }
    // Used when the bytes run out; names the frames read so far.
    auto truncated = [&]
    {
        error = "is truncated after frame " + std::to_string(recording.frames.size());
        return false;
    };
    size_t recordStart = 0;
    // Names the offset where the bad record starts and the record's 1-based frame number, e.g. "at
    // byte 12 (frame 1)" for a bad first record.
    auto corrupt = [&]
    {
        error = "is corrupt at byte " + std::to_string(recordStart) + " (frame " +
                std::to_string(recording.frames.size() + 1) + ")";
        return false;
    };
    for (;;)
    {
        recordStart = in.GetPosition();
        uint8_t tag = 0;
        if (!in.U8(tag))
            return truncated();
        if (tag == kEndTag)
            break;
        if (tag != kFrameTag)
            return corrupt();
        PRecordedFrame frame;
        uint8_t flags = 0;
        if (!in.F32(frame.deltaTime) || !in.U8(flags))
            return truncated();
        // Motion without a mouse read is rejected because WriteRecording never writes that
        // combination.
        if (!std::isfinite(frame.deltaTime) || frame.deltaTime < 0.0f || frame.deltaTime > kLongestFrame ||
            (flags & ~kKnownFlags) != 0 || ((flags & kMouseMotion) && !(flags & kMouseRead)))
            return corrupt();
        frame.mouseRead = (flags & kMouseRead) != 0;
        frame.keyboardRead = (flags & kKeyboardRead) != 0;
        frame.hasHash = (flags & kHasHash) != 0;
        if ((flags & kMouseMotion) &&
            !(in.I32(frame.mouse.dx) && in.I32(frame.mouse.dy) && in.I32(frame.mouse.wheel)))
            return truncated();
        if (frame.mouseRead && !in.U8(frame.mouse.buttons))
            return truncated();
        if (frame.keyboardRead)
        {
            uint16_t count = 0;
            const uint8_t* codes = nullptr;
            if (!in.U16(count))
                return truncated();
            // Only 256 key codes exist, so a longer list can't come from WriteRecording.
            if (count > 256)
                return corrupt();
            if (!in.Bytes(count, codes))
                return truncated();
            frame.toggledKeys.assign(codes, codes + count);
        }
        if (frame.hasHash && !in.U64(frame.hash))
            return truncated();
        recording.frames.push_back(std::move(frame));
    }
    uint32_t count = 0;
    if (!in.U32(count))
        return truncated();
    if (count != recording.frames.size() || in.GetRemaining() != 0)
        return corrupt();
    return true;
}

bool LoadRecording(const std::string& path, PRecording& recording, std::string& error)
{
    recording = PRecording{};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
    {
        error = "cannot read the input recording '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> bytes;
    // Reads 64 KiB at a time until fread answers 0; ferror then tells a read error from the end of
    // the file.
    uint8_t chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
    {
        error = "cannot read the input recording '" + path + "'";
        return false;
    }
    if (!ParseRecording(bytes, recording, error))
    {
        // Prefixes the path, giving e.g. "'<path>' is truncated after frame 3".
        error = "'" + path + "' " + error;
        return false;
    }
    return true;
}

void SetPlayStateHasher(PPlayStateHasher hasher)
{
    g_playStateHasher = hasher;
}

uint64_t HashGameState()
{
    // The random state goes in before the play's, and FNV-1a depends on order, so recorder and
    // replay must feed the same fields in the same order.
    CPStateHash hash;
    hash.Add(GetRandomState());
    if (g_playStateHasher)
        g_playStateHasher(hash);
    return hash.Get();
}

CPInputRecorder::CPInputRecorder(std::string path, uint32_t seed) : m_path(std::move(path))
{
    m_recording.seed = seed;
}

void CPInputRecorder::AddFrame(float deltaTime, bool mouseRead, const PMouseState& mouse, bool keyboardRead,
                               const PKeyState& keys, bool hasHash, uint64_t hash)
{
    PRecordedFrame frame;
    frame.deltaTime = deltaTime;
    frame.mouseRead = mouseRead;
    if (mouseRead)
        frame.mouse = mouse;
    frame.keyboardRead = keyboardRead;
    // Only bit 7 is compared and kept: a key whose byte goes 0x00 to 0x80 is listed once, and
    // while it stays down nothing more is listed. A failed read leaves m_keys alone, so the next
    // successful read is compared with the last successful one.
    if (keyboardRead)
        for (size_t code = 0; code < keys.size(); ++code)
            if (((keys[code] ^ m_keys[code]) & kKeyDown) != 0)
            {
                frame.toggledKeys.push_back(static_cast<uint8_t>(code));
                m_keys[code] = keys[code] & kKeyDown;
            }
    frame.hasHash = hasHash;
    // Kept even when hasHash is false; WriteRecording only writes it when the flag is set.
    frame.hash = hash;
    m_recording.frames.push_back(std::move(frame));
}

bool CPInputRecorder::Save() const
{
    const std::vector<uint8_t> bytes = WriteRecording(m_recording);
    return WriteFileAtomically(m_path, bytes.data(), bytes.size());
}

CPInputReplay::CPInputReplay(PRecording recording) : m_recording(std::move(recording)) {}

void CPInputReplay::Rewind()
{
    // The key state must return to all up, since NextFrame rebuilds it by flipping bits from
    // there.
    m_next = 0;
    m_keys = PKeyState{};
}

const PRecordedFrame* CPInputReplay::PeekFrame(bool wrap) const
{
    const std::vector<PRecordedFrame>& frames = m_recording.frames;
    if (m_next < frames.size())
        return &frames[m_next];
    // Past the end a looped replay restarts at the first frame; an empty recording has none to
    // give.
    return wrap && !frames.empty() ? &frames.front() : nullptr;
}

const PRecordedFrame* CPInputReplay::NextFrame()
{
    if (m_next >= m_recording.frames.size())
        return nullptr;
    const PRecordedFrame& frame = m_recording.frames[m_next++];
    // Flipping the listed codes reproduces the state the recorder diffed against; a frame with a
    // failed read lists none and changes nothing.
    if (frame.keyboardRead)
        for (uint8_t code : frame.toggledKeys)
            m_keys[code] ^= kKeyDown;
    return &frame;
}
