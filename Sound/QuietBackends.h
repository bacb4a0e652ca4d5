#pragma once
// Keeps the sound libraries' own error printing off the player's terminal. OpenAL Soft opens its back-ends
// at run time; when there is no sound card, the ALSA library (libasound) it loads prints its errors on
// standard error, and so does OpenAL Soft. Their messages go to the engine log instead, on the progress
// channel, and the sound system says once itself that it found no device.

#include <string>

// Hands libasound's error messages to the engine log, when libasound is on the system (it is looked up at run
// time, so it is not needed to build or to run), and turns OpenAL Soft's own printing off unless the
// environment chose a level (ALSOFT_LOGLEVEL). Call before OpenAL opens a device; calling again does nothing.
void QuietSoundBackends();

// While one lives, what the process writes on standard error goes to the engine log (channel 3) instead of
// the terminal, each line after "<name>: ". It is for the decoders inside libsndfile (libmpg123 prints its
// complaints about a damaged or false MP3 there and libsndfile offers no way to silence it): guard each call
// that opens or decodes a file. Standard error is the process's, so what another thread prints meanwhile is
// logged too. The text is kept in a memory file, not a pipe, so a decoder that prints a lot never blocks; the
// log gets its first lines and how many bytes more there were. One at a time: guards wait for each other.
class CPStderrToLog
{
public:
    explicit CPStderrToLog(std::string name);
    ~CPStderrToLog();
    CPStderrToLog(const CPStderrToLog&) = delete;
    CPStderrToLog& operator=(const CPStderrToLog&) = delete;

private:
    std::string m_name;
    int m_savedStderr = -1; // -1: nothing was redirected (no memory file could be made)
};
