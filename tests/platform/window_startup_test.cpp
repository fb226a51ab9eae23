// Start-up and shut-down of the window side: repeatable, logged, folder kept, failures undone.
#include <cctype>

#include "window_session.h"

namespace {

// "<milliseconds>: <text>"
bool HasMillisecondPrefix(const std::string& line) {
  // Counts the leading digits, then needs ": " and at least one more character: "1234: started"
  // passes, while "1234: " and ": x" fail.
  std::size_t digits = 0;
  while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
  return digits > 0 && line.compare(digits, 2, ": ") == 0 && line.size() > digits + 2;
}

using StartUpTest = TempFolderTest;

TEST_F(StartUpTest, StartsAndShutsDownAgainAndAgainInOneProcess) {
  // Shut-down with nothing started must be harmless, as it must be again after each round.
  EXPECT_EQ(ShutDownLibrary(), 0) << "shut-down before any start-up";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(StartUpLibrary(), 0);
    EXPECT_TRUE(IsKitStarted());
    SDL_Surface* back = GetBackScreen();
    SDL_Surface* front = GetFrontScreen();
    ASSERT_NE(back, nullptr);
    ASSERT_NE(front, nullptr);
    EXPECT_NE(back, front);
    for (SDL_Surface* screen : {back, front}) {
      EXPECT_EQ(screen->w, 640);
      EXPECT_EQ(screen->h, 480);
      EXPECT_EQ(screen->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
    }
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(Kit().window, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(PumpWindowMessages(), 0);
    EXPECT_EQ(PresentBackScreen(), 0);
    EXPECT_EQ(ShutDownLibrary(), 0);
    EXPECT_FALSE(IsKitStarted());
    EXPECT_EQ(GetBackScreen(), nullptr);
    // After shut-down the back screen is gone, and presenting reports -1 instead of drawing.
    EXPECT_EQ(PresentBackScreen(), -1) << "present without a started kit";
    EXPECT_EQ(ShutDownLibrary(), 0) << "second shut-down";
  }
}

TEST_F(StartUpTest, EmptiesTheLogAndWritesLinesWithAMillisecondPrefix) {
  // A line from an earlier run is written first; start-up must empty the file, not append to it.
  std::ofstream("AppLog.txt") << "a line of an earlier run\n";
  ASSERT_EQ(StartUpLibrary(), 0);
  ASSERT_EQ(ShutDownLibrary(), 0);
  std::vector<std::string> lines = LogLines();
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_NE(line, "a line of an earlier run");
    EXPECT_TRUE(HasMillisecondPrefix(line)) << line;
  }
}

TEST_F(StartUpTest, ShutDownMakesTheStartFolderCurrentAgain) {
  ASSERT_EQ(StartUpLibrary(), 0);
  // The folder changes only after start-up, so shut-down must restore the folder current at
  // start-up, not the one current when it is called.
  std::filesystem::create_directory(folder_ / "elsewhere");
  std::filesystem::current_path(folder_ / "elsewhere");
  ASSERT_EQ(ShutDownLibrary(), 0);
  EXPECT_EQ(std::filesystem::current_path(), folder_);
}

TEST_F(StartUpTest, FailureGivesMinusOneWithAReasonAndUndoesEverything) {
  struct Case {
    const char* what;
    const char* driver;  // null: none asked for, so X, which has no display here
  };
  const Case cases[] = {{"unknown video driver", "no-such-driver"},
                        {"no X display and no driver named", nullptr}};
  const char* display = std::getenv("DISPLAY");
  std::string savedDisplay = display != nullptr ? display : "";
  // With DISPLAY gone, the X driver that SDL tries when none is named cannot connect, so both
  // cases fail inside SDL's start-up.
  unsetenv("DISPLAY");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.driver != nullptr) {
      setenv("SDL_VIDEODRIVER", c.driver, 1);
    } else {
      unsetenv("SDL_VIDEODRIVER");
    }
    testing::internal::CaptureStderr();
    int result = StartUpLibrary();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(IsKitStarted());
    EXPECT_EQ(GetBackScreen(), nullptr);
    // Exactly one newline on stderr: one reason, not one line per failed step.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // SDL_WasInit(0) returns the mask of every started subsystem, so 0 means start-up quit SDL
    // entirely.
    EXPECT_EQ(SDL_WasInit(0), 0u) << "SDL left running";
    // The player who sees no window finds the same reason in the log beside the game.
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(HasMillisecondPrefix(lines[0])) << lines[0];
    EXPECT_NE(lines[0].find("起動に失敗しました: cannot start SDL: "), std::string::npos)
        << lines[0];
    // The log is removed so that the next case's single-line check sees only its own failure.
    std::filesystem::remove(folder_ / "AppLog.txt");
  }
  if (!savedDisplay.empty()) setenv("DISPLAY", savedDisplay.c_str(), 1);

  setenv("SDL_VIDEODRIVER", "dummy", 1);
  // With the dummy driver back, this start-up shows that a failed one left no state behind.
  EXPECT_EQ(StartUpLibrary(), 0) << "start-up after a failed one";
}

TEST_F(StartUpTest, CaptionIsShiftJisKeptForALaterWindowAndCutAt255Bytes) {
  // "タイトル" in Shift-JIS
  const char sjisTitle[] = "\x83\x5E\x83\x43\x83\x67\x83\x8B!";
  // Set before start-up, the caption is kept and given to the window once it exists; the call
  // after start-up retitles the live window.
  EXPECT_EQ(SetWindowCaption(sjisTitle), 0);
  ASSERT_EQ(StartUpLibrary(), 0);
  EXPECT_STREQ(SDL_GetWindowTitle(Kit().window), "タイトル!");

  EXPECT_EQ(SetWindowCaption("HOOFSTORM!"), 0);
  EXPECT_STREQ(SDL_GetWindowTitle(Kit().window), "HOOFSTORM!");

  struct Case {
    std::string sjis;
    std::string expected;
  };
  // The cut is at 255 bytes of input: a two-byte character at offsets 254 and 255 would pass the
  // limit and is dropped whole, while one at offsets 253 and 254 fits.
  const Case cases[] = {
      {std::string(255, 'a'), std::string(255, 'a')},
      {std::string(300, 'a'), std::string(255, 'a')},
      // A two-byte character that would straddle byte 255 goes whole.
      {std::string(254, 'a') + "\x83\x5E", std::string(254, 'a')},
      {std::string(253, 'a') + "\x83\x5E", std::string(253, 'a') + "タ"},
  };
  for (const Case& c : cases) {
    SetWindowCaption(c.sjis.c_str());
    EXPECT_EQ(std::string(SDL_GetWindowTitle(Kit().window)), c.expected)
        << "input of " << c.sjis.size() << " bytes";
  }
}

TEST_F(StartUpTest, CursorShowsAndHides) {
  ASSERT_EQ(StartUpLibrary(), 0);
  struct Case {
    int flag;
    int expected;
  };
  // Only 1 shows the cursor; 0, 2 and -1 all hide it, and the final 1 checks that showing works
  // again after a hide.
  const Case cases[] = {
      {0, SDL_DISABLE}, {1, SDL_ENABLE}, {2, SDL_DISABLE}, {-1, SDL_DISABLE}, {1, SDL_ENABLE}};
  for (const Case& c : cases) {
    EXPECT_EQ(ShowMouseCursor(c.flag), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), c.expected) << "flag " << c.flag;
  }
}

}  // namespace
