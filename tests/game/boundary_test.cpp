// The game reaches the outside only through the kit: its files include nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

bool IsStandardHeader(const std::string& name) {
  static const std::set<std::string> standard = {
      "algorithm", "array",   "cstddef", "cstdint", "cstring", "cstdlib",  "climits",
      "cstdio",    "limits",  "utility", "type_traits", "cmath", "iterator", "numeric"};
  return standard.count(name) != 0;
}

}  // namespace

TEST(GameBoundary, IncludesOnlyKitOwnHeadersAndStandardLibrary) {
  const fs::path gameDir = fs::path(HOOFSTORM_SOURCE_DIR) / "game";
  std::set<std::string> own;
  for (const auto& entry : fs::directory_iterator(gameDir))
    own.insert(entry.path().filename().string());

  const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  int files = 0;
  for (const auto& entry : fs::directory_iterator(gameDir)) {
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
      ++lineNumber;
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string name = m[2];
      bool allowed = name == "kit.h" || (m[1] == "\"" && own.count(name)) ||
                     (m[1] == "<" && IsStandardHeader(name));
      EXPECT_TRUE(allowed) << entry.path().filename().string() << ":" << lineNumber
                           << " includes " << name;
    }
  }
  EXPECT_GT(files, 0);
}
