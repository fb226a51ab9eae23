// The game reaches the outside only through the kit: its files include nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// Only these names are accepted in angle brackets; <vector> or <string>, for example, fails the
// test.
bool IsStandardHeader(const std::string& name) {
  static const std::set<std::string> standard = {
      "algorithm", "array",  "cstddef", "cstdint",     "cstring", "cstdlib",  "climits",
      "cstdio",    "limits", "utility", "type_traits", "cmath",   "iterator", "numeric"};
  return standard.count(name) != 0;
}

// "#include <x>" or "#include "x"", spaces allowed around the hash.
bool ParseInclude(const std::string& line, char& opener, std::string& name) {
  // Spaces and tabs may come before '#', between '#' and include, and before the opener: "  #
  // include <cmath>" gives '<' and "cmath". A line beginning with // is never matched.
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return false;
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return false;
  at = line.find_first_not_of(" \t", at + 7);
  if (at == std::string::npos || (line[at] != '<' && line[at] != '"')) return false;
  opener = line[at];
  std::size_t end = line.find(opener == '<' ? '>' : '"', at + 1);
  // An include with no closing delimiter is not treated as an include.
  if (end == std::string::npos) return false;
  name = line.substr(at + 1, end - at - 1);
  return true;
}

}  // namespace

TEST(GameBoundary, IncludesOnlyKitOwnHeadersAndStandardLibrary) {
  const fs::path gameDir = fs::path(HOOFSTORM_SOURCE_DIR) / "game";
  // The file names in the game folder, which may be included in quotes.
  std::set<std::string> own;
  for (const auto& entry : fs::directory_iterator(gameDir))
    own.insert(entry.path().filename().string());

  int files = 0;
  for (const auto& entry : fs::directory_iterator(gameDir)) {
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
      ++lineNumber;
      std::string name;
      char opener = 0;
      if (!ParseInclude(line, opener, name)) continue;
      // kit.h passes in either form; a quoted name must be a file in the game folder, and a
      // bracketed one must be on the standard list.
      bool allowed = name == "kit.h" || (opener == '"' && own.count(name)) ||
                     (opener == '<' && IsStandardHeader(name));
      EXPECT_TRUE(allowed) << entry.path().filename().string() << ":" << lineNumber << " includes "
                           << name;
    }
  }
  // Makes sure an empty game folder cannot pass with nothing checked.
  EXPECT_GT(files, 0);
}
