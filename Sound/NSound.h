#pragma once
// One sound effect: the whole sound in one OpenAL buffer, played by its own source. A positioned (3D) sound
// sits in the game's space, heard from the listener; a plain one is heard as it is. A sound whose wave could
// not be read has no buffer and stays silent, until its file is read again (CNAudio::ReloadFile); every
// operation is then safe and does nothing.
//
// Sounds double as the launch sounds of weapons (Sound/LaunchSound.h): the launch rule there decides when a
// weapon's sound starts again.

#include "core/Math.h"
#include "Sound/LaunchSound.h"

#include <cstdint>
#include <string>
#include <vector>

class WaveReader;
struct PWaveFormat;

// The samples of a sound file as OpenAL takes them: a PCM wave's bytes as they are, or what libsndfile
// decoded to 16 bits.
struct PSoundSamples
{
    int32_t alFormat = 0;
    uint32_t rate = 0;
    std::vector<uint8_t> bytes;
    std::vector<int16_t> decoded;

    const void* GetData() const
    {
        return decoded.empty() ? static_cast<const void*>(bytes.data()) : decoded.data();
    }
    uint32_t GetByteCount() const
    {
        return static_cast<uint32_t>(decoded.empty() ? bytes.size() : decoded.size() * sizeof(int16_t));
    }
};

class CNSound : public CPLaunchSound
{
public:
    ~CNSound() override;

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CNSound"; }

    // Starts the sound once from where it stands; `priority` and `flags` are kept for the callers' sake and
    // change nothing (the game passes 0 and 0).
    void Play(int32_t priority, uint32_t flags);
    void Play() override { Play(0, 0); }
    void Stop() override;
    // Back to the first sample.
    void Rewind() override;
    bool IsPlaying() const;

    // In the game's left-handed space; plain sounds ignore them.
    void SetPosition(PVector3 position) override;
    void SetVelocity(PVector3 velocity) override;
    void SetDistances(float minimum, float maximum);
    // Sets the gain from the effect volume in use.
    void ApplyVolume();

    bool Is3D() const { return m_is3D; }
    // Whether the wave was loaded; a sound without a buffer never plays.
    bool HasBuffer() const { return m_buffer != 0; }
    // The wave's data size in bytes.
    uint32_t GetBufferSize() const { return m_bufferSize; }

private:
    friend class CNAudio;
    // Reads the sound at the game path `path` into a new buffer and source; logs and stays silent on failure.
    void Load(const std::string& path);
    // Reads the samples of the sound at the game path `path`: an 8- or 16-bit PCM wave is taken as it is; any
    // other file is decoded by libsndfile (ReadDecoded). Logs and answers false, with `problem` naming the
    // file and what is wrong in one line, when it can't be played.
    static bool ReadSamples(const std::string& path, PSoundSamples& samples, std::string& problem);
    // Decodes a file the WAVE reader can't play (another format, depth or encoding) to 16-bit PCM.
    static bool ReadDecoded(const std::string& path, const WaveReader& wave, const PWaveFormat* format,
                            PSoundSamples& samples, std::string& problem);
    // Makes the buffer of the samples and, when the sound has none yet, the source that plays it. A sound
    // that has them (its file was read again) stops, and the new buffer takes the old one's place, which is
    // given back once it is off the source. False (logged, the sound as it was) on an OpenAL error.
    bool Upload(const PSoundSamples& samples);
    // Names the file and what is wrong with it on the data-format channel, beside the device error line:
    // what the WAVE reader found, and what libsndfile found when it was tried. Answers the line.
    static std::string LogUnreadable(const std::string& path, const WaveReader& wave,
                                     const PWaveFormat* format, const std::string& decoderProblem);
    // Gives back the OpenAL objects (the device is closing, or the sound is destroyed).
    void ReleaseOpenAl();
    CNSound(std::string fileName, bool is3D) : CPLaunchSound(std::move(fileName)), m_is3D(is3D) {}

    bool m_is3D;
    uint32_t m_buffer = 0; // OpenAL names; 0 for none
    uint32_t m_source = 0;
    uint32_t m_bufferSize = 0;
};
