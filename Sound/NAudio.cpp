/*
 * Drives OpenAL for the game: CNAudio opens either the system's output device or a loopback device
 * whose mix is pulled into memory, and keeps a map from sound names to CNSound objects read from
 * the sound list file. Each CNSound made while a context exists is registered in m_liveSounds, so
 * volume changes and hot reloads of its wave file reach it. Listener and sound positions are
 * turned into OpenAL's space on the way. Captured audio grows with the game time passed to
 * AdvanceCapture and is packed into a PCM wave file on request. The constructor publishes the
 * object through g_pAudio and the launch-sound factory, and the destructor withdraws both.
 */
#include "Sound/NAudio.h"

#include "core/GameSettings.h" // Required for: g_channels, g_frequency, g_bitrate, g_soundVolume, g_musicVolume
#include "core/Log.h"
#include "core/Strings.h"
#include "files/FileReader.h"
#include "resources/LineReader.h"
#include "resources/Splitter.h"
#include "Sound/AlSpace.h"
#include "Sound/PMusic.h"
#include "Sound/QuietBackends.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <algorithm>
#include <cmath>
#include <cstring>

// Set by every CNAudio constructor; the destructor clears it only while it still points at that
// object.
CNAudio* g_pAudio = nullptr;

namespace
{
// Creates a weapon's launch sound for Sound/LaunchSound.h.
RefPtr<CPLaunchSound> MakeLaunchSound(const std::string& name, bool positioned)
{
    // With no audio object this answers none, and CreateLaunchSound then hands out a silent sound.
    if (!g_pAudio)
        return nullptr;
    return RefPtr<CPLaunchSound>(g_pAudio->CreateSound(name, positioned).Get());
}

// Any code other than the five listed, ALC_NO_ERROR included, is named "ALC_NO_ERROR".
const char* AlcErrorName(ALCenum error)
{
    switch (error)
    {
    case ALC_INVALID_DEVICE:
        return "ALC_INVALID_DEVICE";
    case ALC_INVALID_CONTEXT:
        return "ALC_INVALID_CONTEXT";
    case ALC_INVALID_ENUM:
        return "ALC_INVALID_ENUM";
    case ALC_INVALID_VALUE:
        return "ALC_INVALID_VALUE";
    case ALC_OUT_OF_MEMORY:
        return "ALC_OUT_OF_MEMORY";
    default:
        return "ALC_NO_ERROR";
    }
}

// Without a device the error is named ALC_INVALID_DEVICE and `what` is logged. With a device and a
// pending error, OpenAL's own description replaces `what`. alcGetError also clears the device's
// pending error.
void LogAlcError(int line, ALCdevice* device, const char* what)
{
    const ALCenum error = device ? alcGetError(device) : ALC_INVALID_DEVICE;
    const char* text = device && error != ALC_NO_ERROR ? alcGetString(device, error) : nullptr;
    LogAudioError("Sound/NAudio", line, AlcErrorName(error), text ? text : what);
}

// Little-endian, as the wave header needs: 0x1234 is written as 0x34, then 0x12.
void PutU16(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Low half first, so all four bytes end up little-endian.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    PutU16(out, at, value & 0xFFFF);
    PutU16(out, at + 2, value >> 16);
}
} // namespace

void LogAudioError(const char* source, int line, const char* name, const char* description)
{
    LogMessage(kLogError, "DXError if %s on line %d\n%s\n%s\n", source, line, name, description);
}

void LogAudioFileProblem(const char* path, const char* problem)
{
    LogMessage(kLogFormat, "%s: %s\n", path, problem);
}

// A curve from 0 mB at full volume down to -7000 mB at zero. For example, 0.5 gives quiet 0.5,
// then 0.0625 * -7000 = -437.5, which the cast truncates to -437.
int32_t VolumeToMillibels(float volume)
{
    // NaN and values outside 0 ... 1 are taken as the nearest end.
    const double v = volume >= 0.0f ? std::min(static_cast<double>(volume), 1.0) : 0.0;
    const double quiet = 1.0 - v;
    return static_cast<int32_t>(-7000.0 * quiet * quiet * quiet * quiet);
}

// Millibels to linear gain: -437 gives about 0.60, 0 gives 1, and -7000 gives 10^-3.5 (about
// 0.0003).
float VolumeToGain(float volume)
{
    return static_cast<float>(std::pow(10.0, VolumeToMillibels(volume) / 2000.0));
}

CNAudio::CNAudio()
{
    g_pAudio = this;
    SetLaunchSoundFactory(MakeLaunchSound);
}

// The factory goes first, so no new launch sound can reach this object while it is torn down. The
// music stream is released while the context is still current.
CNAudio::~CNAudio()
{
    SetLaunchSoundFactory(nullptr);
    ClearSounds();
    if (m_context)
    {
        if (g_pMusic)
            g_pMusic->ReleaseStream();
        // Sounds still held elsewhere lose their OpenAL objects with the context and stay silent.
        for (CNSound* sound : std::vector<CNSound*>(m_liveSounds))
            sound->ReleaseOpenAl();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(m_context));
    }
    // Emptied even without a context, since sounds registered earlier must not be reached through
    // this object again.
    m_liveSounds.clear();
    if (m_device)
        alcCloseDevice(static_cast<ALCdevice*>(m_device));
    if (g_pAudio == this)
        g_pAudio = nullptr;
}

// The volumes are set before any device is opened, so the globals and the music take them even
// when the game plays silent. Answers 0 without output and 1 with it; a sound list that can't be
// read still counts as success.
int32_t CNAudio::Initialise(void*, PAudioOutput output)
{
    SetEffectVolume(g_soundVolume);
    SetMusicVolume(g_musicVolume);
    if (output == PAudioOutput::None || !OpenDevice(output))
        return 0;
    // With the clamped inverse model, a sound is not louder than at its minimum distance nor
    // quieter than at its maximum (see SetSoundDistances).
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    CPFileReader list(kSoundListPath);
    if (Succeeded(list.Load()))
        LoadSoundList(list.GetText());
    return 1;
}

bool CNAudio::OpenDevice(PAudioOutput output)
{
    ALCdevice* device = nullptr;
    std::vector<ALCint> attributes;
    // A setting of 4000 becomes 8000, and one of 400000 becomes 192000.
    const ALCint frequency = std::clamp<int32_t>(g_frequency, 8000, 192000);
    if (output == PAudioOutput::Capture)
    {
        auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        auto isFormatSupported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
            alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
        // m_renderSamples also marks capture as active for AdvanceCapture, so every failure path
        // below sets it back to null.
        m_renderSamples = reinterpret_cast<void*>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        device = openLoopback && isFormatSupported && m_renderSamples ? openLoopback(nullptr) : nullptr;
        if (!device)
        {
            m_renderSamples = nullptr;
            LogAlcError(__LINE__, nullptr, "The loopback device (ALC_SOFT_loopback) is not available");
            return false;
        }
        // Any channel count but 1 gives stereo, and any bit depth but 8 gives 16 bits.
        m_captureChannels = g_channels == 1 ? 1 : 2;
        m_captureBits = g_bitrate == 8 ? 8 : 16;
        m_captureRate = static_cast<uint32_t>(frequency);
        const ALCenum channels = m_captureChannels == 1 ? ALC_MONO_SOFT : ALC_STEREO_SOFT;
        const ALCenum type = m_captureBits == 8 ? ALC_UNSIGNED_BYTE_SOFT : ALC_SHORT_SOFT;
        if (!isFormatSupported(device, frequency, channels, type))
        {
            LogAlcError(__LINE__, device, "The capture format is not supported");
            alcCloseDevice(device);
            m_renderSamples = nullptr;
            return false;
        }
        attributes = {ALC_FORMAT_CHANNELS_SOFT, channels, ALC_FORMAT_TYPE_SOFT, type};
    }
    else
    {
        QuietSoundBackends();
        device = alcOpenDevice(nullptr);
        if (!device)
        {
            // Common on machines without a sound card (and under Xvfb): not an error, the game just plays
            // silent.
            LogMessage(kLogFormat, "No sound device: the game plays silent\n");
            return false;
        }
    }
    // Both paths ask for the clamped rate. For the loopback device it is also the rate the
    // captured data is rendered at.
    attributes.insert(attributes.end(), {ALC_FREQUENCY, frequency});
    // Positioned sounds are heard through HRTF when OpenAL Soft has a data set for the output rate. It offers
    // one HRTF quality, so "bitrate" 16 and 8 ask for the same.
    if (alcIsExtensionPresent(device, "ALC_SOFT_HRTF"))
        attributes.insert(attributes.end(), {ALC_HRTF_SOFT, ALC_TRUE});
    // The zero ends the attribute list.
    attributes.push_back(0);
    ALCcontext* context = alcCreateContext(device, attributes.data());
    // On failure, m_device and m_context stay unset. Every method that checks m_context then does
    // nothing.
    if (!context || !alcMakeContextCurrent(context))
    {
        LogAlcError(__LINE__, device, "The sound context could not be created");
        if (context)
            alcDestroyContext(context);
        alcCloseDevice(device);
        m_renderSamples = nullptr;
        return false;
    }
    m_device = device;
    m_context = context;
    // Read back, because the device may turn down the HRTF request.
    ALCint hrtf = ALC_FALSE;
    if (alcIsExtensionPresent(device, "ALC_SOFT_HRTF"))
        alcGetIntegerv(device, ALC_HRTF_SOFT, 1, &hrtf);
    m_hrtf = hrtf == ALC_TRUE;
    ALCint rate = 0;
    // Read back because the device may run at a different rate from the one asked for; it is only
    // logged.
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
    LogMessage(kLogProgress, "Sound output: %s, %d Hz, HRTF %s\n",
               output == PAudioOutput::Capture ? "capture" : "device", static_cast<int>(rate),
               m_hrtf ? "on" : "off");
    return true;
}

// Each line is "name;file" with an optional third field "3d" (any letter case). Lines with fewer
// than two fields or an empty name are skipped, and a name given twice keeps its last line. A
// sound whose file and 3D flag are unchanged is kept rather than loaded again. The map is replaced
// whole, so names missing from the new list are dropped. Answers the number of names kept.
size_t CNAudio::LoadSoundList(std::string_view text)
{
    std::map<std::string, RefPtr<CNSound>> sounds;
    CPLineReader reader(text);
    std::string line;
    while (reader.ReadLine(line))
    {
        const std::vector<std::string> fields = SplitFields(line, ';');
        if (fields.size() < 2 || fields[0].empty())
            continue;
        const bool is3D = fields.size() > 2 && AsciiEqualsIgnoreCase(fields[2], "3d");
        const auto kept = m_sounds.find(fields[0]);
        if (kept != m_sounds.end() && kept->second->GetName() == fields[1] && kept->second->Is3D() == is3D)
            sounds[fields[0]] = kept->second;
        else
            sounds[fields[0]] = CreateSound(fields[1], is3D);
    }
    m_sounds = std::move(sounds);
    return m_sounds.size();
}

RefPtr<CNSound> CNAudio::CreateSound(const std::string& fileName, bool is3D)
{
    RefPtr<CNSound> sound(new CNSound(fileName, is3D));
    // Without a context the sound is neither registered nor loaded, so volume changes and reloads
    // never reach it.
    if (m_context)
    {
        Register(sound.Get());
        sound->Load(SoundPath(fileName));
    }
    return sound;
}

// `used` tells whether the path concerns audio at all. A wave file shared by several live sounds
// is read once and handed to each of them.
PReloadResult CNAudio::ReloadFile(const std::string& path)
{
    PReloadResult result;
    if (!m_context)
        return result;
    if (IsSameGamePath(path, kSoundListPath))
    {
        result.used = true;
        CPFileReader list(kSoundListPath);
        if (Failed(list.Load()))
        {
            result.error = std::string(kSoundListPath) + ": the file can't be read";
            return result;
        }
        // A list cut to nothing by a save still being written would silence every effect.
        std::map<std::string, RefPtr<CNSound>> old = m_sounds;
        if (LoadSoundList(list.GetText()) == 0)
        {
            m_sounds = std::move(old);
            result.error = std::string(kSoundListPath) + ": no sound is named in the file";
        }
        return result;
    }
    std::vector<CNSound*> users;
    for (CNSound* sound : m_liveSounds)
        if (IsSameGamePath(path, SoundPath(sound->GetName())))
            users.push_back(sound);
    if (users.empty())
        return result;
    result.used = true;
    PSoundSamples samples;
    if (!CNSound::ReadSamples(SoundPath(users.front()->GetName()), samples, result.error))
        return result;
    for (CNSound* sound : users)
        if (!sound->Upload(samples))
            result.error = path + ": the sound can't be handed to the output";
    return result;
}

// "shot.wav" becomes kSoundFolder, a backslash, then "shot.wav".
std::string CNAudio::SoundPath(const std::string& fileName)
{
    return std::string(kSoundFolder) + "\\" + fileName;
}

RefPtr<CNSound> CNAudio::GetSound(const std::string& name) const
{
    const auto found = m_sounds.find(name);
    // An unknown name gives none.
    return found == m_sounds.end() ? nullptr : found->second;
}

void CNAudio::ClearSounds()
{
    m_sounds.clear();
}

void CNAudio::SetSoundPosition(RefPtr<CNSound> sound, PVector3 position, PVector3 velocity)
{
    if (!sound)
        return;
    sound->SetPosition(position);
    sound->SetVelocity(velocity);
}

void CNAudio::SetSoundDistances(RefPtr<CNSound> sound, float minimum, float maximum)
{
    if (sound)
        sound->SetDistances(minimum, maximum);
}

void CNAudio::SetListener(PVector3 position, PVector3 velocity)
{
    if (!m_context)
        return;
    // Z is negated on the way into OpenAL's right-handed space.
    alListenerfv(AL_POSITION, ToAlSpace(position).v);
    alListenerfv(AL_VELOCITY, ToAlSpace(velocity).v);
}

void CNAudio::SetListenerOrientation(PVector3 top, PVector3 front)
{
    if (!m_context)
        return;
    const PAlVector at = ToAlSpace(front);
    const PAlVector up = ToAlSpace(top);
    // OpenAL takes the "at" vector first, then "up".
    const float orientation[6] = {at.v[0], at.v[1], at.v[2], up.v[0], up.v[1], up.v[2]};
    alListenerfv(AL_ORIENTATION, orientation);
}

void CNAudio::SetEffectVolume(float volume)
{
    g_soundVolume = volume;
    // Each registered sound is told to apply the new volume at once.
    m_effectVolume = volume;
    for (CNSound* sound : m_liveSounds)
        sound->ApplyVolume();
}

void CNAudio::SetMusicVolume(float volume)
{
    g_musicVolume = volume;
    // The value is stored even when no music exists, so music made later can pick it up from
    // g_musicVolume.
    if (g_pMusic)
        g_pMusic->SetVolume(volume);
}

void CNAudio::Register(CNSound* sound)
{
    m_liveSounds.push_back(sound);
}

void CNAudio::Unregister(CNSound* sound)
{
    // Removes every entry for `sound`, so a sound registered twice is fully removed.
    m_liveSounds.erase(std::remove(m_liveSounds.begin(), m_liveSounds.end(), sound), m_liveSounds.end());
}

void CNAudio::AdvanceCapture(float seconds)
{
    // Zero, negative and NaN times are ignored, as is a run that has no loopback device.
    if (!m_renderSamples || !(seconds > 0.0f))
        return;
    m_capturedSeconds += seconds;
    // Rounded: a delta time such as 0.02 is a little off in binary, and its frames must not fall short.
    const auto target = static_cast<uint64_t>(std::llround(m_capturedSeconds * m_captureRate));
    if (target <= m_capturedFrames)
        return;
    const auto frames = static_cast<size_t>(target - m_capturedFrames);
    // Stereo at 16 bits takes 2 * 2 = 4 bytes per frame.
    const size_t frameBytes = size_t{m_captureChannels} * (m_captureBits / 8);
    const size_t start = m_capture.size();
    m_capture.resize(start + frames * frameBytes);
    reinterpret_cast<LPALCRENDERSAMPLESSOFT>(m_renderSamples)(
        static_cast<ALCdevice*>(m_device), m_capture.data() + start, static_cast<ALCsizei>(frames));
    m_capturedFrames = target;
}

std::vector<uint8_t> CNAudio::GetCaptureWave() const
{
    // A standard 44-byte PCM header: RIFF size, a 16-byte "fmt " chunk of format 1, then the data
    // chunk. The data is capped so that 36 plus its size still fits in 32 bits. Stereo 16-bit at
    // 44100 Hz gives blockAlign 4 and a byte rate of 176400. With nothing captured, only the
    // header is returned.
    constexpr size_t kHeaderBytes = 44;
    const uint32_t dataBytes = static_cast<uint32_t>(std::min<size_t>(m_capture.size(), 0xFFFFFFFFu - 64));
    std::vector<uint8_t> wave(kHeaderBytes + dataBytes);
    const uint16_t blockAlign = static_cast<uint16_t>(m_captureChannels * (m_captureBits / 8));
    std::memcpy(wave.data(), "RIFF", 4);
    PutU32(wave, 4, static_cast<uint32_t>(kHeaderBytes - 8 + dataBytes));
    std::memcpy(wave.data() + 8, "WAVEfmt ", 8);
    PutU32(wave, 16, 16);
    PutU16(wave, 20, 1);
    PutU16(wave, 22, m_captureChannels);
    PutU32(wave, 24, m_captureRate);
    PutU32(wave, 28, m_captureRate * blockAlign);
    PutU16(wave, 32, blockAlign);
    PutU16(wave, 34, m_captureBits);
    std::memcpy(wave.data() + 36, "data", 4);
    PutU32(wave, 40, dataBytes);
    if (dataBytes > 0)
        std::memcpy(wave.data() + kHeaderBytes, m_capture.data(), dataBytes);
    return wave;
}
