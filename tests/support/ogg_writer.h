#pragma once

// Ogg Vorbis fixtures for the sound tests, encoded with libvorbisenc: a sine tone of a given
// length, channel count and rate. The encoder ends the stream on the exact sample count, so
// the decoder reports exactly `frames` samples per channel.

#include <string>

namespace oggwriter {

// `frames` samples per channel of a sine at `frequency` Hz and `amplitude` (0..1) of full
// scale; every channel carries the same tone, scaled by (channel + 1) / channels so the
// channels can be told apart. 0 frames gives a stream with headers and no sound.
std::string encodeSine(int channels, int rate, long frames, float amplitude = 0.5f, float frequency = 440.0f);

// A minimal PCM WAV file (not Ogg) of 16-bit mono silence.
std::string wavFile(int rate, int frames);

} // namespace oggwriter
