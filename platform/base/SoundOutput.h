// Sound output: plays a sound file on the default ALSA playback device, asynchronously or
// not, a new sound stopping the one that plays (the system's "play sound" call).
//
// The files are RIFF WAVE with PCM samples (8 or 16 bits, one or two channels, any rate).
// Every play is logged ("sound: playing ..."), so that a run without a sound device, and
// the tests, can follow what sounded. A file that is missing, unreadable or of another
// kind plays nothing; the log says so once per file name.
//
// QZ_SOUND_OUTPUT=log in the environment, or SetSoundOutputKind(Logged), keeps the device
// closed: sounds are only logged (tests, machines without a sound card).
#pragma once

#include <string>

namespace fw {

constexpr unsigned SND_SYNC = 0x0000;
constexpr unsigned SND_ASYNC = 0x0001;  // return at once; the sound plays on its own thread

enum class SoundOutputKind { Alsa, Logged };
void SetSoundOutputKind(SoundOutputKind kind);
SoundOutputKind GetSoundOutputKind();

// Plays the file (a native path); true when the file could be read as a sound. SND_SYNC
// returns when the sound ended.
bool PlaySoundFile(const std::string& nativePath, unsigned flags = SND_ASYNC);
// Stops what plays (nothing when nothing does).
void StopSound();

}  // namespace fw
