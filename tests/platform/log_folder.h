// A fresh working folder with its own AppLog.txt, for tests that read what the kit logged.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "log.h"

class LogFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    char pattern[] = "/tmp/hoofstorm-draw-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    std::filesystem::current_path(folder_);
    OpenKitLog();
  }
  void TearDown() override {
    CloseKitLog();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }
  // The log's lines with their "<ms>: " prefixes taken off.
  std::vector<std::string> LogLines() const {
    std::ifstream in(folder_ / "AppLog.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      auto colon = line.find(": ");
      lines.push_back(colon == std::string::npos ? "<no prefix>" + line : line.substr(colon + 2));
    }
    return lines;
  }
  void WriteFile(const std::string& utf8Name, const std::string& bytes) const {
    std::ofstream(folder_ / utf8Name, std::ios::binary) << bytes;
  }

  std::filesystem::path previous_;
  std::filesystem::path folder_;
};
