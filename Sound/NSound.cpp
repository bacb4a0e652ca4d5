#include "Sound/NSound.h"

#include "core/Log.h"
#include "Sound/AlSpace.h"
#include "Sound/NAudio.h"
#include "Sound/WaveReader.h"

#include <AL/al.h>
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
    if (!format || alFormat == 0 || wave.GetDataSize() == 0)
    {
        LogAudioError("Sound/NSound", __LINE__, "AL_INVALID_VALUE",
                      format ? "The wave's format can't be played (PCM, 8 or 16 bits, 1 or 2 channels)"
                             : "The wave file can't be read");
        return LogUnreadable(path, wave, format);
    }
    // The data size is what the file really holds, so this allocation is bounded by the file.
    std::vector<uint8_t> samples(wave.GetDataSize());
    uint32_t read = 0;
    if (Failed(wave.Read(samples.data(), wave.GetDataSize(), read)) || read != samples.size())
    {
        LogAudioError("Sound/NSound", __LINE__, "AL_INVALID_VALUE", "The wave file can't be read");
        return LogUnreadable(path, wave, format);
    }
    alGetError();
    alGenBuffers(1, &m_buffer);
    alBufferData(m_buffer, alFormat, samples.data(), static_cast<ALsizei>(samples.size()),
                 static_cast<ALsizei>(format->samplesPerSec));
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
    m_bufferSize = read;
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

void CNSound::LogUnreadable(const std::string& path, const WaveReader& wave, const PWaveFormat* format)
{
    if (*wave.GetProblem() != '\0')
        LogMessage(kLogFormat, "%s: %s\n", path.c_str(), wave.GetProblem());
    else if (format && AlFormat(*format) == 0)
        LogMessage(kLogFormat, "%s: format %u with %u channels of %u bits can't be played\n", path.c_str(),
                   format->formatTag, format->channels, format->bitsPerSample);
    else
        LogMessage(kLogFormat, "%s: the data chunk is empty\n", path.c_str());
}
