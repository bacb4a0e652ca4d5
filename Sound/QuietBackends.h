#pragma once
// Keeps the sound libraries' own error printing off the player's terminal. OpenAL Soft opens its back-ends
// at run time; when there is no sound card, the ALSA library (libasound) it loads prints its errors on
// standard error, and so does OpenAL Soft. Their messages go to the engine log instead, on the progress
// channel, and the sound system says once itself that it found no device.

// Hands libasound's error messages to the engine log, when libasound is on the system (it is looked up at run
// time, so it is not needed to build or to run), and turns OpenAL Soft's own printing off unless the
// environment chose a level (ALSOFT_LOGLEVEL). Call before OpenAL opens a device; calling again does nothing.
void QuietSoundBackends();
