#pragma once
// The music player: one piece at a time from "Data\Music", decoded by libsndfile (WAV, Ogg Vorbis, FLAC,
// Opus, MP3 as the system's libsndfile reads them) and streamed into one OpenAL source through a few queued
// buffers, so a long piece never sits whole in memory. It is a kernel task: each pass it refills the buffers
// the source has played, notices the end of the piece and starts a looping piece again.
//
// The pass also advances the sound system's capture, when there is one, by the frame's delta time.

#include "core/FramePhases.h"
#include "core/Reload.h"
#include "core/Status.h"
#include "core/Task.h"

#include <cstdint>
#include <string>
#include <vector>

class CPMusic : public CPTask
{
public:
    static constexpr int32_t kPriority = kPhaseMusic;
    static constexpr const char* kMusicFolder = "Data\\Music";
    // Frames per queued buffer and buffers queued: about three quarters of a second at 44100 Hz.
    static constexpr int32_t kFramesPerBuffer = 8192;
    static constexpr int32_t kBufferCount = 4;

    CPMusic();
    ~CPMusic() override;

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPMusic"; }
    int32_t GetKind() const override { return kTaskSystem; }
    // The stream is fed while the window is away too, so the music plays on without a gap.
    bool RunsWhileInactive() const override { return true; }

    // Loads the piece "Data\Music\<name>" in place of the current one (which stops). It does not run yet: a
    // looping piece starts at the next Update. P_FAIL (logged) when it can't be played.
    PStatus Play(const std::string& name, bool loop);
    // When `path` (a game path) is the piece loaded now, opens it again and plays the new file from its start
    // in place of the old one: at once when the piece runs, else when it is started. A file that can't be
    // played leaves the old one playing. Any other piece is read when it is played: not used.
    PReloadResult ReloadFile(const std::string& path);
    // Stores the volume (0 ... 1) and applies it by the volume law.
    void SetVolume(float volume);
    // Runs a loaded piece; true with nothing loaded.
    bool Start() override;
    void Update() override;
    // Stops a loaded piece and rewinds it; the task stops too.
    void Stop() override;

    // Closes the piece and gives back the OpenAL objects (the sound system is closing).
    void ReleaseStream();

    bool IsLoaded() const { return m_file != nullptr; }
    // Whether the piece is running (playing or about to).
    bool IsMusicRunning() const { return m_running; }
    const std::string& GetMusicName() const { return m_musicName; }
    float GetVolume() const { return m_volume; }
    // The bytes the stream holds now: its scratch buffer and the queued OpenAL buffers.
    size_t GetStreamBytes() const;

private:
    void Run();
    void Halt();
    // Decodes the next part of the piece into `buffer` and queues it; false at the end of the piece.
    bool QueueNext(uint32_t buffer);
    // Back to the start of the piece.
    void RewindDecoder();
    bool HasOutput() const;
    // Opens the piece's file for decoding; null, with the device error and the named line logged and the
    // line in `problem`, when it can't be played.
    void* OpenPiece(int32_t& channels, int32_t& sampleRate, std::string& problem) const;
    // Names the piece and what is wrong with it on the data-format channel; answers a failure.
    PStatus Refuse(const char* problem) const;
    // The piece's game path ("Data\Music\tune.ogg").
    std::string MusicPath() const;

    void* m_file = nullptr; // SNDFILE
    int32_t m_channels = 0;
    int32_t m_sampleRate = 0;
    bool m_loop = false;
    bool m_running = false;
    bool m_decoderAtEnd = false;
    int64_t m_decodedFrames = 0; // since the start of the piece
    bool m_breakLogged = false;  // a piece broken part-way is named once, not at every loop
    std::string m_musicName;
    float m_volume = 0.5f;
    uint32_t m_source = 0;
    uint32_t m_buffers[kBufferCount] = {};
    std::vector<int16_t> m_scratch;
};

extern CPMusic* g_pMusic;
