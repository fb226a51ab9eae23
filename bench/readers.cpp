// Our PNG and JPEG readers against SDL2_image's IMG_Load on the same bytes.
#include <SDL_image.h>
#include <png.h>
#include <turbojpeg.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench_common.h"
#include "picture.h"

namespace {

constexpr int PhotoWidth = 1920;   // pixels
constexpr int PhotoHeight = 1080;  // pixels

// Something like a photograph, so neither codec meets only flat runs: smooth light over the
// whole frame, a few soft shapes, fine texture and sensor noise. Three bytes a pixel, RGB.
std::vector<std::uint8_t> MakePhoto() {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(PhotoWidth) * PhotoHeight * 3);
  // A fixed seed gives the same photo, and so the same encoded bytes, on every run.
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, 4.0f);
  for (int y = 0; y < PhotoHeight; ++y) {
    for (int x = 0; x < PhotoWidth; ++x) {
      // u and v run from 0 towards 1 across the frame. At the top-left pixel sky is 1 and hill and
      // leaves are both 0.5, so red is 60 + 120 + 0 + 12.5 = 192.5 before noise. The leaves term
      // repeats about every 20 pixels across.
      float u = static_cast<float>(x) / PhotoWidth, v = static_cast<float>(y) / PhotoHeight;
      float sky = 1.0f - v;
      float hill = 0.5f + 0.5f * std::sin(u * 9.0f + std::sin(v * 5.0f) * 2.0f);
      float leaves = 0.5f + 0.5f * std::sin(x * 0.31f) * std::cos(y * 0.27f + u * 3.0f);
      float r = 60 + 120 * sky + 40 * hill * v + 25 * leaves + noise(random);
      float g = 80 + 90 * sky + 90 * hill * v + 30 * leaves + noise(random);
      float b = 110 + 130 * sky - 60 * hill * v + 10 * leaves + noise(random);
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * PhotoWidth + x) * 3];
      // The sums plus noise can leave 0..255; near the top, blue reaches about 245 before noise.
      // Clamping keeps the casts in range.
      p[0] = static_cast<std::uint8_t>(std::clamp(r, 0.0f, 255.0f));
      p[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0f, 255.0f));
      p[2] = static_cast<std::uint8_t>(std::clamp(b, 0.0f, 255.0f));
    }
  }
  return rgb;
}

std::vector<std::uint8_t> EncodePng(const std::vector<std::uint8_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = PhotoWidth;
  image.height = PhotoHeight;
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // The first call passes no buffer and only sets size to the bytes needed. A row stride of 0
  // means packed RGB rows.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
    bench::AssetFolder::Fail("cannot size the PNG photo");
  }
  std::vector<std::uint8_t> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr)) {
    bench::AssetFolder::Fail("cannot encode the PNG photo");
  }
  // The second call stores the size it actually wrote, which can be smaller than the estimate.
  bytes.resize(size);
  return bytes;
}

std::vector<std::uint8_t> EncodeJpeg(const std::vector<std::uint8_t>& rgb) {
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // A pitch of 0 means width times three bytes. The settings are 4:2:0 chroma subsampling and
  // quality 90. turbojpeg allocates the output, so it is copied out and freed with tjFree.
  if (tj == nullptr || tjCompress2(tj, rgb.data(), PhotoWidth, 0, PhotoHeight, TJPF_RGB, &out,
                                   &size, TJSAMP_420, 90, 0) != 0) {
    bench::AssetFolder::Fail("cannot encode the JPEG photo");
  }
  std::vector<std::uint8_t> bytes(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return bytes;
}

struct Case {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

}  // namespace

int main() {
  bench::AssetFolder folder;
  // IMG_Init returns the flags it managed to start, and both are required here.
  if (IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG) != (IMG_INIT_JPG | IMG_INIT_PNG)) {
    bench::AssetFolder::Fail(std::string("SDL2_image cannot read JPEG and PNG: ") + IMG_GetError());
  }
  std::vector<std::uint8_t> photo = MakePhoto();
  // The asset cases are the files' raw bytes. The photo cases are encoded in memory, so every
  // reader sees exactly the same input.
  std::vector<Case> cases = {
      {"field JPEG 640x480", bench::ReadBytes(folder.Path() / "フィールド00.gf")},
      {"photo JPEG 1920x1080", EncodeJpeg(photo)},
      {"rank sheet PNG 512x128", bench::ReadBytes(folder.Path() / "RANK.gf")},
      {"title PNG 640x480", bench::ReadBytes(folder.Path() / "タイトル.gf")},
      {"photo PNG 1920x1080", EncodePng(photo)},
  };

  std::printf("Picture readers (from memory) against SDL2_image %d.%d.%d\n",
              SDL_IMAGE_MAJOR_VERSION, SDL_IMAGE_MINOR_VERSION, SDL_IMAGE_PATCHLEVEL);
  for (const Case& c : cases) {
    // The sides capture c by reference, which is sound because Measure finishes within this
    // iteration.
    std::vector<bench::Side> sides = {
        {"ours: " + c.name,
         [&] {
           // A new Picture on each call, so the timed cost includes its allocation.
           Picture picture;
           if (!DecodePicture(c.bytes.data(), c.bytes.size(), picture)) {
             bench::AssetFolder::Fail("our readers cannot read the " + c.name);
           }
           benchmark::DoNotOptimize(picture.pixels.data());
         }},
        {"IMG_Load: " + c.name,
         [&] {
           SDL_Surface* surface =
               IMG_Load_RW(SDL_RWFromConstMem(c.bytes.data(), static_cast<int>(c.bytes.size())), 1);
           if (surface == nullptr) bench::AssetFolder::Fail("IMG_Load cannot read the " + c.name);
           benchmark::DoNotOptimize(surface->pixels);
           SDL_FreeSurface(surface);
         }},
        {"IMG_Load, then ARGB8888: " + c.name,
         [&] {
           SDL_Surface* surface =
               IMG_Load_RW(SDL_RWFromConstMem(c.bytes.data(), static_cast<int>(c.bytes.size())), 1);
           if (surface == nullptr) bench::AssetFolder::Fail("IMG_Load cannot read the " + c.name);
           // The conversion makes a second surface, so both are freed each call.
           SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
           if (argb == nullptr) bench::AssetFolder::Fail("SDL cannot convert the " + c.name);
           benchmark::DoNotOptimize(argb->pixels);
           SDL_FreeSurface(argb);
           SDL_FreeSurface(surface);
         }},
    };
    bench::Measure(sides);
    bench::PrintSides(sides);
    // An aim of 1.0 means ours must be no slower than IMG_Load.
    bench::PrintRatio("ours / IMG_Load", sides[0].nsPerCall / sides[1].nsPerCall, 1.0);
    // Ours makes 32-bit ARGB, the kit's format, where IMG_Load keeps the file's 24-bit RGB.
    bench::PrintRatio("ours / IMG_Load with the same ARGB product",
                      sides[0].nsPerCall / sides[2].nsPerCall, 1.0);
  }
  IMG_Quit();
  return 0;
}
