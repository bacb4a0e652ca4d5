#pragma once
// The positioned sound a weapon plays when it fires. One sound is shared by a weapon's template and all its
// clones, so it also carries the frame it was last started in: a weapon restarts its sound at most once every
// kLaunchSoundInterval frames however often it fires.
//
// The sound system makes them through the factory installed with SetLaunchSoundFactory (the file
// "Data\Sounds\<name>", read from disk, as a 3D sound). Until one is installed every weapon gets a silent
// sound, and the launch rule runs all the same.

#include "core/Math.h"
#include "core/RefObject.h"

#include <cstdint>
#include <string>

inline constexpr int32_t kLaunchSoundInterval = 10;

class CPLaunchSound : public CPRefObject
{
public:
    explicit CPLaunchSound(std::string name) : m_name(std::move(name)) {}

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPLaunchSound - " + m_name; }

    // The operations a launch uses; the silent sound does nothing.
    virtual void SetPosition(PVector3) {}
    virtual void SetVelocity(PVector3) {}
    virtual void Stop() {}
    virtual void Rewind() {}
    // Plays the sound once from where it stands.
    virtual void Play() {}

    const std::string& GetName() const { return m_name; }

    // The frame counter when the sound was last started; far enough in the past at first that the first
    // launch plays.
    int32_t lastStartFrame = INT32_MIN;

private:
    std::string m_name;
};

// Makes the sound of the wave file `name`; `positioned` asks for a 3D sound. The caller gets one counted
// reference.
using PLaunchSoundFactory = RefPtr<CPLaunchSound> (*)(const std::string& name, bool positioned);

// Replaces the factory; null goes back to silent sounds.
void SetLaunchSoundFactory(PLaunchSoundFactory factory);
// A positioned sound of the wave file `name` from the installed factory, or a silent one. The caller gets
// one counted reference.
RefPtr<CPLaunchSound> CreateLaunchSound(const std::string& name);
// Restarts `sound` at `position` when at least kLaunchSoundInterval frames have passed since its last start
// (the frame counter `frame`); it is placed there, standing still, in any case.
void PlayLaunchSound(CPLaunchSound& sound, PVector3 position, int32_t frame);
