// Writers of the picture and sound formats the kit reads; each returns false on failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"

// Pictures are written opaque: the key colour marks transparency, so every format keeps it exact.
bool WritePng(const std::string& path, const Canvas& picture);
bool WriteJpeg(const std::string& path, const Canvas& picture, int quality);
bool WriteBmp24(const std::string& path, const Canvas& picture);
bool WriteRawBgra8(const std::string& path, const Canvas& picture);
bool WriteTga32Rle(const std::string& path, const Canvas& picture);
bool WriteDds32(const std::string& path, const Canvas& picture);

// Interleaved 16-bit samples at 44100 Hz.
struct Sound {
  int channels = 1;
  std::vector<std::int16_t> samples;
};
constexpr int SampleRate = 44100;

bool WriteWav(const std::string& path, const Sound& sound);
bool WriteOggVorbis(const std::string& path, const Sound& sound, float quality);
