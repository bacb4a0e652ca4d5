/*
 * Streams one music piece at a time from disk into a single OpenAL source. Play opens the file
 * through OpenPiece and makes the source and kBufferCount buffers, but queues nothing. Run rewinds
 * the decoder, fills the buffers with QueueNext and starts the source. Update, called each pass,
 * refills each buffer the source has finished, restarts a starved source, calls Halt at the end
 * and runs a looping piece again. Run and Halt both empty the queue and rewind, so decoding counts
 * from the piece's start each time it runs; ReloadFile swaps the open file under the same source.
 */
#include "Sound/PMusic.h"

#include "core/GlobalTimer.h" // Required for: g_deltaTime
#include "files/DiskPath.h"   // Required for: ResolveDiskPath()
#include "Sound/NAudio.h"
#include "Sound/QuietBackends.h"
#include "Sound/SoundFile.h"

#include <AL/al.h>
#include <sndfile.h>

#include <filesystem>
#include <string>

// Set by the constructor; the destructor clears it only while it still points at this object.
CPMusic* g_pMusic = nullptr;

namespace
{
// What is wrong with a piece libsndfile would not open. libsndfile reports a file that every decoder it tried
// refused (junk named .mp3, say) as one that "does not exist or is not a regular file": a modder who sees
// the file there is better told that it is not a sound.
std::string OpenProblem(const std::string& diskPath)
{
    // The error_code overload reports failure instead of throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(diskPath, error))
        return "the file can't be opened";
    // With a null handle, sf_strerror gives the error of the last failed open.
    const std::string library = sf_strerror(nullptr);
    // The check with rfind at position 0 tests whether the message starts with that text.
    return "not a sound libsndfile decodes: " +
           (library.rfind("File does not exist", 0) == 0 ? std::string("Format not recognised.") : library);
}

SNDFILE* File(void* file)
{
    return static_cast<SNDFILE*>(file);
}
} // namespace

CPMusic::CPMusic()
{
    g_pMusic = this;
}

CPMusic::~CPMusic()
{
    ReleaseStream();
    if (g_pMusic == this)
        g_pMusic = nullptr;
}

bool CPMusic::HasOutput() const
{
    return g_pAudio && g_pAudio->HasOutput();
}

void CPMusic::ReleaseStream()
{
    // Buffers are detached before the source and buffers are deleted; both were made together in
    // Play.
    if (m_source)
    {
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
        alDeleteSources(1, &m_source);
        alDeleteBuffers(kBufferCount, m_buffers);
        m_source = 0;
    }
    if (m_file)
        sf_close(File(m_file));
    m_file = nullptr;
    m_running = false;
    m_scratch.clear();
    // Giving the scratch memory back drops GetStreamBytes to zero for an unloaded piece.
    m_scratch.shrink_to_fit();
}

void* CPMusic::OpenPiece(int32_t& channels, int32_t& sampleRate, std::string& problem) const
{
    const std::string path = ResolveDiskPath(MusicPath());
    SF_INFO info = {};
    SNDFILE* file = nullptr;
    {
        // The braces end the guard right after sf_open, so anything libsndfile prints goes to the
        // log under the piece's path, and the logging below runs outside it.
        CPStderrToLog quiet(MusicPath());
        file = sf_open(path.c_str(), SFM_READ, &info);
    }
    if (!file)
    {
        LogAudioError("Sound/PMusic", __LINE__, SndfileErrorName(sf_error(nullptr)), sf_strerror(nullptr));
        problem = OpenProblem(path);
        Refuse(problem.c_str());
        return nullptr;
    }
    if (!IsPlayableLayout(info.channels, info.samplerate))
    {
        LogAudioError("Sound/PMusic", __LINE__, "SF_ERR_UNSUPPORTED_ENCODING",
                      "Only music of 1 or 2 channels can be played");
        sf_close(file);
        problem = "only music of 1 or 2 channels at 1000 to 384000 Hz can be played";
        Refuse(problem.c_str());
        return nullptr;
    }
    channels = info.channels;
    sampleRate = info.samplerate;
    return file;
}

PStatus CPMusic::Play(const std::string& name, bool loop)
{
    // The old piece is released first, so a failed Play leaves nothing loaded but keeps the new
    // name and loop flag.
    ReleaseStream();
    m_musicName = name;
    m_loop = loop;
    // Without an output, this fails without logging.
    if (!HasOutput())
        return P_FAIL;
    int32_t channels = 0;
    int32_t sampleRate = 0;
    std::string problem;
    void* file = OpenPiece(channels, sampleRate, problem);
    if (!file)
        return P_FAIL;
    // Clears any earlier error so that only the two calls below are checked.
    alGetError();
    alGenSources(1, &m_source);
    alGenBuffers(kBufferCount, m_buffers);
    if (const ALenum error = alGetError(); error != AL_NO_ERROR)
    {
        LogAudioError("Sound/PMusic", __LINE__, "AL_ERROR", alGetString(error));
        if (m_source)
            alDeleteSources(1, &m_source);
        m_source = 0;
        sf_close(File(file));
        return P_FAIL;
    }
    // Music is heard as it is, wherever the listener goes.
    alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(m_source, AL_ROLLOFF_FACTOR, 0.0f);
    m_file = file;
    m_breakLogged = false;
    m_channels = channels;
    m_sampleRate = sampleRate;
    // One buffer's worth of interleaved samples: 8192 frames of stereo is 16384 values, 32768
    // bytes.
    m_scratch.assign(static_cast<size_t>(kFramesPerBuffer) * m_channels, 0);
    SetVolume(m_volume);
    return P_OK;
}

PReloadResult CPMusic::ReloadFile(const std::string& path)
{
    PReloadResult result;
    // `used` stays false for any path other than the loaded piece, or when nothing is loaded.
    if (!m_file || !IsSameGamePath(path, MusicPath()))
        return result;
    result.used = true;
    int32_t channels = 0;
    int32_t sampleRate = 0;
    // On failure, the old file and its queue are untouched; only the error gains the path.
    void* file = OpenPiece(channels, sampleRate, result.error);
    if (!file)
    {
        result.error = MusicPath() + ": " + result.error;
        return result;
    }
    // The source's queue holds buffers of the old file: they are taken off before the new one is decoded.
    alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, 0);
    sf_close(File(m_file));
    m_file = file;
    m_breakLogged = false;
    m_channels = channels;
    m_sampleRate = sampleRate;
    m_scratch.assign(static_cast<size_t>(kFramesPerBuffer) * m_channels, 0);
    // Run restarts the new file from its first frame; Halt leaves it rewound for the next start.
    if (m_running)
        Run();
    else
        Halt();
    return result;
}

void CPMusic::SetVolume(float volume)
{
    m_volume = volume;
    if (m_source)
        alSourcef(m_source, AL_GAIN, VolumeToGain(volume));
}

bool CPMusic::QueueNext(uint32_t buffer)
{
    // Once at the end, nothing more is decoded until Run or Halt clears the flag.
    if (m_decoderAtEnd)
        return false;
    sf_count_t frames = 0;
    {
        CPStderrToLog quiet(MusicPath());
        frames = sf_readf_short(File(m_file), m_scratch.data(), kFramesPerBuffer);
    }
    if (frames <= 0)
    {
        // The end of the piece, or a file cut short or broken mid-stream: either way the piece ends here.
        m_decoderAtEnd = true;
        // A read error tells a break from a clean end; it is named once per loaded file, since
        // Play and ReloadFile reset the flag.
        if (sf_error(File(m_file)) != SF_ERR_NO_ERROR && !m_breakLogged)
        {
            Refuse(DecodingStopped(m_decodedFrames, m_sampleRate, sf_strerror(File(m_file))).c_str());
            m_breakLogged = true;
        }
        return false;
    }
    m_decodedFrames += frames;
    // For example, 8192 stereo frames give 8192 × 2 × 2 = 32768 bytes.
    alBufferData(buffer, m_channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, m_scratch.data(),
                 static_cast<ALsizei>(frames * m_channels * sizeof(int16_t)), m_sampleRate);
    ALuint name = buffer;
    alSourceQueueBuffers(m_source, 1, &name);
    return true;
}

void CPMusic::RewindDecoder()
{
    CPStderrToLog quiet(MusicPath());
    sf_seek(File(m_file), 0, SEEK_SET);
}

void CPMusic::Run()
{
    // Detaching empties the queue, so every buffer is free to be filled again.
    alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, 0);
    RewindDecoder();
    m_decoderAtEnd = false;
    m_decodedFrames = 0;
    // A short piece may fill fewer than four buffers; the loop stops at the first that gets no
    // data.
    for (uint32_t buffer : m_buffers)
        if (!QueueNext(buffer))
            break;
    alSourcePlay(m_source);
    m_running = true;
}

void CPMusic::Halt()
{
    alSourceStop(m_source);
    alSourcei(m_source, AL_BUFFER, 0);
    RewindDecoder();
    m_decoderAtEnd = false;
    m_decodedFrames = 0;
    m_running = false;
}

bool CPMusic::Start()
{
    if (!CPTask::Start())
        return false;
    if (m_file)
        Run();
    return true;
}

void CPMusic::Update()
{
    if (m_file)
    {
        if (m_running)
        {
            ALint processed = 0;
            // Each played buffer is unqueued and refilled; at the end QueueNext queues nothing, so
            // the queue drains and the source stops.
            alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
            for (; processed > 0; --processed)
            {
                ALuint buffer = 0;
                alSourceUnqueueBuffers(m_source, 1, &buffer);
                QueueNext(buffer);
            }
            ALint state = AL_STOPPED;
            alGetSourcei(m_source, AL_SOURCE_STATE, &state);
            ALint queued = 0;
            alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
            if (state != AL_PLAYING && queued > 0)
                alSourcePlay(m_source); // starved between two passes: go on
            else if (state != AL_PLAYING)
                Halt(); // the end of the piece
        }
        // A looping piece that just ended, or one that Play loaded, runs here; a piece that does
        // not loop waits for Start.
        if (!m_running && m_loop)
            Run();
    }
    // The capture moves on each pass, even with no piece loaded.
    if (g_pAudio)
        g_pAudio->AdvanceCapture(g_deltaTime);
}

void CPMusic::Stop()
{
    if (m_file)
        Halt();
    CPTask::Stop();
}

size_t CPMusic::GetStreamBytes() const
{
    // Queued buffers are counted at full size, filled or not: 4 × 8192 × 2 channels × 2 bytes =
    // 131072 for stereo.
    size_t bytes = m_scratch.capacity() * sizeof(int16_t);
    if (m_source)
        bytes += static_cast<size_t>(kBufferCount) * kFramesPerBuffer * m_channels * sizeof(int16_t);
    return bytes;
}

PStatus CPMusic::Refuse(const char* problem) const
{
    LogAudioFileProblem(MusicPath().c_str(), problem);
    return P_FAIL;
}

std::string CPMusic::MusicPath() const
{
    // For example, "tune.ogg" gives "Data\Music\tune.ogg".
    return std::string(kMusicFolder) + "\\" + m_musicName;
}
