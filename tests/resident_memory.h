// The process's resident memory, for the long runs that check it stays flat.
#pragma once

#include <fstream>
#include <string>

// Resident memory of this process in kilobytes, as the kernel counts it; -1 when unreadable.
inline long ResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, 6, "VmRSS:") == 0) return std::stol(line.substr(6));
  return -1;
}

// ASan keeps freed memory in quarantine, so resident memory says nothing under it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool MemoryIsMeasurable = false;
#else
constexpr bool MemoryIsMeasurable = true;
#endif
