// What every benchmark shares: a copy of the generated assets to run in, and timing of sides
// measured in turns within one run, printed as ratios with their aims.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kit.h"

#ifndef HOOFSTORM_ASSET_DIR
#define HOOFSTORM_ASSET_DIR "build/assets"
#endif

namespace bench {

// The kit runs under SDL's dummy drivers, set before anything starts SDL.
inline void UseDummyDrivers() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// A temporary copy of the generated assets, made the working folder, so the kit's AppLog.txt
// lands there and not beside the build's own assets. HOOFSTORM_ASSETS overrides the source.
class AssetFolder {
 public:
  AssetFolder() {
    const char* from = std::getenv("HOOFSTORM_ASSETS");
    std::filesystem::path source = from != nullptr ? from : HOOFSTORM_ASSET_DIR;
    char pattern[] = "/tmp/hoofstorm-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) Fail("cannot make a temporary folder");
    folder_ = pattern;
    std::error_code error;
    std::filesystem::copy(source, folder_, std::filesystem::copy_options::recursive, error);
    if (error || !std::filesystem::exists(folder_ / "BGM.mf")) {
      Fail("no generated assets in " + source.string() + " (build the 'assets' target first)");
    }
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
  }
  ~AssetFolder() {
    std::error_code error;
    std::filesystem::current_path(previous_, error);
    std::filesystem::remove_all(folder_, error);
  }
  AssetFolder(const AssetFolder&) = delete;
  AssetFolder& operator=(const AssetFolder&) = delete;

  const std::filesystem::path& Path() const { return folder_; }

  [[noreturn]] static void Fail(const std::string& why) {
    std::fprintf(stderr, "bench: %s\n", why.c_str());
    std::exit(2);
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path previous_;
};

// The kit started the way the game starts it: window mode, start-up, pure green as key colour.
inline void StartKitAsTheGameDoes() {
  ChangeWindowMode(1);
  if (StartUpLibrary() != 0) AssetFolder::Fail("the kit did not start");
  SetKeyColor(0, 255, 0);
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  std::vector<std::uint8_t> bytes(error ? 0 : size);
  if (!in || error || !in.read(reinterpret_cast<char*>(bytes.data()), bytes.size())) {
    AssetFolder::Fail("cannot read " + path.string());
  }
  return bytes;
}

struct Side {
  std::string name;
  std::function<void()> run;
  double nsPerCall = 0;  // median over the turns
};

// Each side runs in batches of about batchMs, the sides taking turns, so that a change of clock
// speed or a neighbour's load meanwhile touches every side alike; the median batch counts.
inline void Measure(std::vector<Side>& sides, int turns = 15, double batchMs = 40) {
  using Clock = std::chrono::steady_clock;
  std::vector<long> calls(sides.size(), 1);
  for (std::size_t s = 0; s < sides.size(); ++s) {
    sides[s].run();  // warm caches and lazily made things
    for (;;) {
      auto start = Clock::now();
      for (long i = 0; i < calls[s]; ++i) sides[s].run();
      double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (ms >= batchMs / 4 || calls[s] >= (1L << 30)) {
        calls[s] = std::max(1L, static_cast<long>(calls[s] * batchMs / std::max(ms, 1e-3)));
        break;
      }
      calls[s] *= 4;
    }
  }
  std::vector<std::vector<double>> samples(sides.size());
  for (int turn = 0; turn < turns; ++turn) {
    for (std::size_t s = 0; s < sides.size(); ++s) {
      auto start = Clock::now();
      for (long i = 0; i < calls[s]; ++i) sides[s].run();
      double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
      samples[s].push_back(ns / static_cast<double>(calls[s]));
    }
  }
  for (std::size_t s = 0; s < sides.size(); ++s) {
    auto& v = samples[s];
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    sides[s].nsPerCall = v[v.size() / 2];
  }
}

inline void PrintSides(const std::vector<Side>& sides) {
  for (const Side& side : sides) {
    std::printf("  %-52s %12.1f us\n", side.name.c_str(), side.nsPerCall / 1000.0);
  }
}

// One figure: a ratio, its aim (the ratio must not exceed it) and whether it was met.
inline bool PrintRatio(const std::string& what, double ratio, double aim, bool percent = false) {
  bool met = ratio <= aim;
  if (percent) {
    std::printf("  %-52s %11.2f %%  aim <= %.0f %%   %s\n", what.c_str(), ratio * 100, aim * 100,
                met ? "met" : "MISSED");
  } else {
    std::printf("  %-52s %11.2f x  aim <= %.1f x   %s\n", what.c_str(), ratio, aim,
                met ? "met" : "MISSED");
  }
  return met;
}

}  // namespace bench
