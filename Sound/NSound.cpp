#include "Sound/NSound.h"

#include "core/Log.h"
#include "files/DiskPath.h" // Required for: ReadWholeDiskFile()
#include "Sound/AlSpace.h"
#include "Sound/NAudio.h"
#include "Sound/SoundFile.h"
#include "Sound/WaveReader.h"

#include <AL/al.h>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// The OpenAL format of a PCM wave, or 0 when OpenAL can't take it as it is.
ALenum AlFormat(const PWaveFormat& format)
{
    if (format.formatTag != kWaveFormatPcm || format.blockAlign != format.channels * format.bitsPerSample / 8)
        return 0;
    if (format.channels == 1)
        return format.bitsPerSample == 8    ? AL_FORMAT_MONO8
               : format.bitsPerSample == 16 ? AL_FORMAT_MONO16
                                            : 0;
    if (format.channels == 2)
        return format.bitsPerSample == 8    ? AL_FORMAT_STEREO8
               : format.bitsPerSample == 16 ? AL_FORMAT_STEREO16
                                            : 0;
    return 0;
}
} // namespace

CNSound::~CNSound()
{
    ReleaseOpenAl();
}

void CNSound::ReleaseOpenAl()
{
    if (m_source == 0)
        return;
    alSourceStop(m_source);
    alDeleteSources(1, &m_source);
    alDeleteBuffers(1, &m_buffer);
    m_source = 0;
    m_buffer = 0;
    if (g_pAudio)
        g_pAudio->Unregister(this);
}

void CNSound::Load(const std::string& path)
{
    WaveReader wave;
    const PWaveFormat* format = Succeeded(wave.Open(path)) ? wave.GetFormat() : nullptr;
    const ALenum alFormat = format ? AlFormat(*format) : 0;
    if (!format || alFormat == 0)
        return LoadDecoded(path, wave, format);
    if (wave.GetDataSize() == 0)
    {
        LogAudioError("Sound/NSound", __LINE__, "AL_INVALID_VALUE",
                      "The wave's format can't be played (PCM, 8 or 16 bits, 1 or 2 channels)");
        return LogUnreadable(path, wave, format, {});
    }
    // The data size is what the file really holds, so this allocation is bounded by the file.
    std::vector<uint8_t> samples(wave.GetDataSize());
    uint32_t read = 0;
    if (Failed(wave.Read(samples.data(), wave.GetDataSize(), read)) || read != samples.size())
    {
        LogAudioError("Sound/NSound", __LINE__, "AL_INVALID_VALUE", "The wave file can't be read");
        return LogUnreadable(path, wave, format, {});
    }
    Upload(alFormat, samples.data(), read, format->samplesPerSec);
}

void CNSound::LoadDecoded(const std::string& path, const WaveReader& wave, const PWaveFormat* format)
{
    std::vector<uint8_t> bytes;
    const char* readProblem = ReadWholeDiskFile(path, kMaxDecodedBytes, bytes);
    PDecodedSound sound;
    std::string problem;
    int error = SF_ERR_NO_ERROR;
    if (!readProblem && DecodeSound(bytes, path.c_str(), sound, problem, error))
    {
        if (!problem.empty()) // broken part-way: what was decoded plays
            LogAudioFileProblem(path.c_str(), problem.c_str());
        return Upload(sound.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, sound.samples.data(),
                      static_cast<uint32_t>(sound.samples.size() * sizeof(int16_t)),
                      static_cast<uint32_t>(sound.sampleRate));
    }
    LogAudioError("Sound/NSound", __LINE__, "AL_INVALID_VALUE",
                  format ? "The wave's format can't be played (PCM, 8 or 16 bits, 1 or 2 channels)"
                         : "The wave file can't be read");
    const bool isWave = bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
                        std::memcmp(bytes.data() + 8, "WAVE", 4) == 0;
    if (readProblem && std::strcmp(readProblem, wave.GetProblem()) != 0)
        problem = readProblem; // opened by the WAVE reader, but too large to decode
    else if (readProblem)
        problem.clear();
    if (readProblem || isWave)
        return LogUnreadable(path, wave, format, problem);
    LogAudioFileProblem(path.c_str(), ("no WAVE file nor a sound libsndfile decodes: " + problem).c_str());
}

void CNSound::Upload(int32_t alFormat, const void* samples, uint32_t bytes, uint32_t rate)
{
    alGetError();
    alGenBuffers(1, &m_buffer);
    alBufferData(m_buffer, alFormat, samples, static_cast<ALsizei>(bytes), static_cast<ALsizei>(rate));
    alGenSources(1, &m_source);
    if (const ALenum error = alGetError(); error != AL_NO_ERROR)
    {
        LogAudioError("Sound/NSound", __LINE__, "AL_ERROR", alGetString(error));
        if (m_source)
            alDeleteSources(1, &m_source);
        alDeleteBuffers(1, &m_buffer);
        m_source = 0;
        m_buffer = 0;
        return;
    }
    m_bufferSize = bytes;
    alSourcei(m_source, AL_BUFFER, static_cast<ALint>(m_buffer));
    alSourcei(m_source, AL_LOOPING, AL_FALSE);
    if (m_is3D)
    {
        alSourcei(m_source, AL_SOURCE_RELATIVE, AL_FALSE);
    }
    else
    {
        // A plain sound sits on the listener and never fades with distance.
        alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(m_source, AL_ROLLOFF_FACTOR, 0.0f);
    }
    g_pAudio->Register(this);
    ApplyVolume();
    if (m_is3D)
        SetDistances(CNAudio::kMinDistance, CNAudio::kMaxDistance);
}

void CNSound::Play(int32_t, uint32_t)
{
    if (m_source)
        alSourcePlay(m_source);
}

void CNSound::Stop()
{
    if (m_source)
        alSourceStop(m_source);
}

void CNSound::Rewind()
{
    if (m_source)
        alSourceRewind(m_source);
}

bool CNSound::IsPlaying() const
{
    if (!m_source)
        return false;
    ALint state = AL_INITIAL;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void CNSound::SetPosition(PVector3 position)
{
    if (m_source && m_is3D)
        alSourcefv(m_source, AL_POSITION, ToAlSpace(position).v);
}

void CNSound::SetVelocity(PVector3 velocity)
{
    if (m_source && m_is3D)
        alSourcefv(m_source, AL_VELOCITY, ToAlSpace(velocity).v);
}

void CNSound::SetDistances(float minimum, float maximum)
{
    if (!m_source || !m_is3D)
        return;
    alSourcef(m_source, AL_REFERENCE_DISTANCE, minimum);
    alSourcef(m_source, AL_MAX_DISTANCE, maximum);
}

void CNSound::ApplyVolume()
{
    if (m_source && g_pAudio)
        alSourcef(m_source, AL_GAIN, VolumeToGain(g_pAudio->GetEffectVolume()));
}

void CNSound::LogUnreadable(const std::string& path, const WaveReader& wave, const PWaveFormat* format,
                            const std::string& decoderProblem)
{
    char problem[160];
    if (*wave.GetProblem() != '\0')
        std::snprintf(problem, sizeof problem, "%s", wave.GetProblem());
    else if (format && AlFormat(*format) == 0)
        std::snprintf(problem, sizeof problem, "format %u with %u channels of %u bits can't be played",
                      format->formatTag, format->channels, format->bitsPerSample);
    else
        std::snprintf(problem, sizeof problem, "the data chunk is empty");
    if (decoderProblem.empty())
        LogMessage(kLogFormat, "%s: %s\n", path.c_str(), problem);
    else
        LogMessage(kLogFormat, "%s: %s (libsndfile: %s)\n", path.c_str(), problem, decoderProblem.c_str());
}
