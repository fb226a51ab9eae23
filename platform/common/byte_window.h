// A data file as the readers' structure walks see it: bytes fetched in blocks as a walk
// reaches them, so that finding where a file's picture or sound ends costs what the walk reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class ByteWindow {
 public:
  // The most bytes one At() call hands out in one piece.
  static constexpr std::size_t MaxSpan = 64 * 1024;

  // Bytes already in memory (tests, the fuzzer, a picture decoded from a buffer).
  ByteWindow(const std::uint8_t* data, std::size_t size);
  // An open file of the given size, read with pread; the descriptor stays the caller's.
  ByteWindow(int fd, std::uint64_t size);
  ByteWindow(const ByteWindow&) = delete;
  ByteWindow& operator=(const ByteWindow&) = delete;

  std::uint64_t Size() const { return size_; }

  // `count` bytes (at most MaxSpan) from `offset`, good until the next call; nullptr when they
  // run past the end, or the file cannot be read there (it shrank, or a read failed).
  const std::uint8_t* At(std::uint64_t offset, std::size_t count);

  // The first `count` bytes (count <= Size()) in one piece, good until the next Prefix() call:
  // from a file they are read into memory reserved once for them. Nullptr when they cannot be
  // read whole. May throw std::bad_alloc.
  const std::uint8_t* Prefix(std::uint64_t count);

  // How many bytes of the file have been fetched, for the tests that bound a walk.
  std::uint64_t BytesFetched() const { return fetched_; }

 private:
  bool Fetch(std::uint64_t offset, std::size_t count);

  const std::uint8_t* memory_ = nullptr;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::unique_ptr<std::uint8_t[]> block_;
  std::uint64_t blockStart_ = 0;
  std::size_t blockSize_ = 0;
  std::unique_ptr<std::uint8_t[]> prefix_;
  std::uint64_t prefixSize_ = 0;
  std::uint64_t fetched_ = 0;
};
