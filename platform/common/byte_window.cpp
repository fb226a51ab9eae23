// Blocks of a file fetched as the structure walks reach them, and the prefix a reader decodes.
#include "byte_window.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// Twice the span, so that a walk stepping through small fields refetches rarely.
constexpr std::size_t BlockBytes = 2 * ByteWindow::MaxSpan;

bool ReadFully(int fd, std::uint8_t* into, std::uint64_t count, std::uint64_t offset) {
  std::uint64_t got = 0;
  while (got < count) {
    std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(count - got, 1u << 30));
    ssize_t n = ::pread(fd, into + got, step, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace

ByteWindow::ByteWindow(const std::uint8_t* data, std::size_t size) : memory_(data), size_(size) {}

ByteWindow::ByteWindow(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

bool ByteWindow::Fetch(std::uint64_t offset, std::size_t count) {
  if (offset >= blockStart_ && offset - blockStart_ <= blockSize_ &&
      blockSize_ - (offset - blockStart_) >= count) {
    return true;
  }
  if (!block_) block_.reset(new std::uint8_t[BlockBytes]);
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(BlockBytes, size_ - offset));
  blockSize_ = 0;
  if (!ReadFully(fd_, block_.get(), want, offset)) return false;
  blockStart_ = offset;
  blockSize_ = want;
  fetched_ += want;
  return true;
}

const std::uint8_t* ByteWindow::At(std::uint64_t offset, std::size_t count) {
  if (count > MaxSpan || offset > size_ || size_ - offset < count) return nullptr;
  if (memory_ != nullptr) return memory_ + offset;
  if (fd_ < 0 || !Fetch(offset, count)) return nullptr;
  return block_.get() + (offset - blockStart_);
}

const std::uint8_t* ByteWindow::Prefix(std::uint64_t count) {
  if (count > size_) return nullptr;
  if (memory_ != nullptr) return memory_;
  if (fd_ < 0) return nullptr;
  if (prefix_ && prefixSize_ >= count) return prefix_.get();
  // Reserved at its final size once, not grown, so that two buffers are never held at once.
  prefix_.reset();
  prefixSize_ = 0;
  std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[std::max<std::uint64_t>(count, 1)]);
  if (!ReadFully(fd_, bytes.get(), count, 0)) return nullptr;
  fetched_ += count;
  prefix_ = std::move(bytes);
  prefixSize_ = count;
  return prefix_.get();
}
