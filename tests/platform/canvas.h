// Small in-memory targets and pictures for the drawing tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture.h"
#include "pixels.h"

// A target with a few spare pixels at the end of every row, so a write past the width shows.
struct Canvas {
  static constexpr int Slack = 3;
  static constexpr std::uint32_t SlackColor = 0xDEADBEEF;
  int width;
  int height;
  std::vector<std::uint32_t> pixels;

  Canvas(int w, int h, std::uint32_t fill)
      : width(w), height(h), pixels(static_cast<std::size_t>(w + Slack) * h, fill) {
    for (int y = 0; y < h; ++y) {
      for (int s = 0; s < Slack; ++s)
        pixels[static_cast<std::size_t>(y) * (w + Slack) + w + s] = SlackColor;
    }
  }
  PixelTarget Target() { return Target(RectAt(0, 0, width, height)); }
  PixelTarget Target(PixelRect clip) {
    return PixelTarget{pixels.data(), width + Slack, width, height, clip};
  }
  std::uint32_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * (width + Slack) + x];
  }
  bool SlackUntouched() const {
    for (int y = 0; y < height; ++y) {
      for (int s = 0; s < Slack; ++s) {
        if (At(width + s, y) != SlackColor) return false;
      }
    }
    return true;
  }
};

inline std::shared_ptr<Picture> MakePicture(int w, int h, std::uint32_t fill,
                                            bool hasAlpha = false) {
  auto picture = std::make_shared<Picture>();
  picture->width = w;
  picture->height = h;
  picture->hasAlpha = hasAlpha;
  picture->pixels.assign(static_cast<std::size_t>(w) * h, fill);
  return picture;
}

// Every pixel gets its own colour from its position, so a shifted or mirrored blit shows.
inline std::shared_ptr<Picture> MakeNumberedPicture(int w, int h) {
  auto picture = MakePicture(w, h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      picture->pixels[static_cast<std::size_t>(y) * w + x] =
          0xFF000000u | static_cast<std::uint32_t>(y) << 8 | static_cast<std::uint32_t>(x);
    }
  }
  return picture;
}

inline std::uint32_t Numbered(int x, int y) {
  return 0xFF000000u | static_cast<std::uint32_t>(y) << 8 | static_cast<std::uint32_t>(x);
}

// The kit's raw BGRA file form of a picture (8 bits a channel), for tests that load files.
inline std::string RawBgraFile(int w, int h, const std::vector<std::uint32_t>& argb) {
  std::string bytes = "BGRA";
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
  };
  put32(0x08080808);
  put32(static_cast<std::uint32_t>(w));
  put32(static_cast<std::uint32_t>(h));
  for (std::uint32_t p : argb) put32(p);  // little-endian 0xAARRGGBB is B, G, R, A
  return bytes;
}
