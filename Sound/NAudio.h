#pragma once
// The sound system: the OpenAL device and its listener, the effects of "Data\Sounds\Sounds.dat" by name, the
// effect and music volumes. Sound/ is the only code that calls OpenAL; the rest of the game talks to it here.
//
// Space: the game's coordinates are left-handed, OpenAL's right-handed; positions, velocities and the
// listener's orientation go over with Z negated, so a sound keeps the side of the screen the player sees it
// on. Positioned sounds use the inverse-distance-clamped model.
//
// Output: a device (the default one), none (silent: every call stays safe), or a capture that renders the
// mix through OpenAL Soft's loopback device only when asked (AdvanceCapture) and keeps it for a WAV file.

#include "core/Math.h"
#include "core/RefObject.h"
#include "core/Reload.h"
#include "Sound/NSound.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The attenuation of a volume (0 ... 1) in hundredths of a decibel: -7000 x (1 - v)^4, truncated toward 0.
int32_t VolumeToMillibels(float volume);
// The same as an amplitude factor (1 at full volume).
float VolumeToGain(float volume);

enum class PAudioOutput
{
    Device,  // the default output device
    None,    // no device: silent
    Capture, // the loopback device, rendered in step with the game clock
};

class CNAudio
{
public:
    static constexpr const char* kSoundListPath = "Data\\Sounds\\Sounds.dat";
    static constexpr const char* kSoundFolder = "Data\\Sounds";
    static constexpr float kMinDistance = 10.0f;
    static constexpr float kMaxDistance = 20.0f;

    CNAudio();
    ~CNAudio();
    CNAudio(const CNAudio&) = delete;
    CNAudio& operator=(const CNAudio&) = delete;

    // Applies the configured volumes, opens the output and loads the effect list. Nonzero on success; on a
    // device failure the error is logged and the game runs silent (no sounds are loaded).
    int32_t Initialise(void* window, PAudioOutput output = PAudioOutput::Device);
    // Reads an effect list: lines of name;wave file;"3d" or anything else. A later line with the same name
    // replaces the earlier sound. The list replaces the one in use; a name that keeps its file and kind keeps
    // its sound. Answers the number of names in the list.
    size_t LoadSoundList(std::string_view text);
    // Reads again the file at the game path `path` when it is the effect list or the wave of a sound made
    // here. A wave is read once and goes, in place, into every sound made of it (Sound/NSound.h says what
    // becomes of one that plays); the effect list is read again as LoadSoundList says. A file that can't be
    // read, or a list that names no sound, leaves everything as it was. Nothing is used without an output.
    PReloadResult ReloadFile(const std::string& path);

    // A new sound of the wave "Data\Sounds\<fileName>", read from the disk. The caller gets one counted
    // reference; a wave that can't be read gives a silent sound.
    RefPtr<CNSound> CreateSound(const std::string& fileName, bool is3D);
    // The sound of that name in the effect list, or none. The caller gets one counted reference.
    RefPtr<CNSound> GetSound(const std::string& name) const;
    // Drops the effect list's sounds (tear-down).
    void ClearSounds();

    void SetSoundPosition(RefPtr<CNSound> sound, PVector3 position, PVector3 velocity);
    void SetSoundDistances(RefPtr<CNSound> sound, float minimum, float maximum);
    void SetListener(PVector3 position, PVector3 velocity);
    void SetListenerOrientation(PVector3 top, PVector3 front);

    // Stores the setting ("soundVolume" / "musicVolume") and applies it to every live sound / the music.
    void SetEffectVolume(float volume);
    void SetMusicVolume(float volume);
    float GetEffectVolume() const { return m_effectVolume; }

    // Whether an output is open; without one nothing is heard and OpenAL is never called.
    bool HasOutput() const { return m_context != nullptr; }
    bool IsCapturing() const { return m_renderSamples != nullptr; }
    // Whether the output asked for HRTF got it.
    bool HasHrtf() const { return m_hrtf; }

    // With a capture: renders `seconds` more of the mix, so that the capture holds exactly the elapsed
    // game time x the sample rate frames (whole frames; the fraction carries over).
    void AdvanceCapture(float seconds);
    // The capture so far as a complete WAV file (PCM, the configured channels, frequency and bits).
    std::vector<uint8_t> GetCaptureWave() const;
    uint32_t GetCaptureRate() const { return m_captureRate; }
    // The memory the capture holds so far.
    size_t GetCaptureBytes() const { return m_capture.capacity(); }

private:
    friend class CNSound;
    bool OpenDevice(PAudioOutput output);
    // The game path of the effect file `fileName`: "Data\Sounds\<fileName>".
    static std::string SoundPath(const std::string& fileName);
    void Register(CNSound* sound);
    void Unregister(CNSound* sound);

    // OpenAL's device, context and loopback render function, kept opaque so that OpenAL stays in Sound/.
    void* m_device = nullptr;
    void* m_context = nullptr;
    void* m_renderSamples = nullptr;
    bool m_hrtf = false;
    std::map<std::string, RefPtr<CNSound>> m_sounds;
    // Every sound made while the output is open, whether its wave could be read or not.
    std::vector<CNSound*> m_liveSounds;
    float m_effectVolume = 0.5f;

    uint32_t m_captureRate = 0;
    uint16_t m_captureChannels = 0;
    uint16_t m_captureBits = 0;
    double m_capturedSeconds = 0.0;
    uint64_t m_capturedFrames = 0;
    std::vector<uint8_t> m_capture;
};

extern CNAudio* g_pAudio;

// Logs an audio library failure on the error channel in the engine's format, with the source file, the line,
// the library's error name and its description.
void LogAudioError(const char* source, int line, const char* name, const char* description);
// Names a sound or music file that can't be played and what is wrong with it, on the data-format channel: the
// line a modder looks for beside the device error above ("Data\Sounds\boom.wav: no data chunk").
void LogAudioFileProblem(const char* path, const char* problem);
