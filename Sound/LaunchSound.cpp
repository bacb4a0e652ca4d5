/*
 * Keeps the installed factory in one file-level pointer and falls back to a silent CPLaunchSound
 * whenever none is installed or it answers none; PlayLaunchSound places the sound on every call
 * but restarts it only once the interval has passed.
 */
#include "Sound/LaunchSound.h"

namespace
{
PLaunchSoundFactory g_launchSoundFactory = nullptr;
}

void SetLaunchSoundFactory(PLaunchSoundFactory factory)
{
    g_launchSoundFactory = factory;
}

RefPtr<CPLaunchSound> CreateLaunchSound(const std::string& name)
{
    RefPtr<CPLaunchSound> sound = g_launchSoundFactory ? g_launchSoundFactory(name, true) : nullptr;
    return sound ? sound : MakeRef<CPLaunchSound>(name);
}

void PlayLaunchSound(CPLaunchSound& sound, PVector3 position, int32_t frame)
{
    sound.SetPosition(position);
    sound.SetVelocity({0.0f, 0.0f, 0.0f});
    // In 64 bits: the first start frame lies at the bottom of the int32 range.
    if (int64_t{frame} < int64_t{sound.lastStartFrame} + kLaunchSoundInterval)
        return;
    // With an interval of 10, a start at frame 100 lets frames 101 to 109 only move the sound, and
    // frame 110 restarts it.
    sound.lastStartFrame = frame;
    sound.Stop();
    sound.Rewind();
    sound.Play();
}
