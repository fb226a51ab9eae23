// The scripted kit: its script, its answers, its handles, its limits and its trace lines.
#include "scripted_kit.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kit.h"
#include "replay_script.h"
#include "scripted_session.h"
#include "sjis.h"

namespace {

// The exit code and every trace line, in the order the kit wrote them, of one scripted run.
struct BodyRun {
  int exitCode = 0;
  std::vector<std::string> lines;
};

// Runs body in place of the game, so single kit calls can be checked line by line.
BodyRun RunBody(const std::string& script, const std::function<int()>& body) {
  BodyRun run;
  // RunScripted hands each trace line to the lambda as it is written. The code it returns is
  // body's own return value, or -1 when a fatal line ends the run.
  run.exitCode =
      RunScripted(script, body, [&run](const std::string& line) { run.lines.push_back(line); });
  return run;
}

// Each line gets a newline after it, so joining streamed lines gives back the same text as a
// Replay's whole trace. An empty list gives "".
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Lines must match whole and exactly; a line that only contains wanted does not count.
bool HasLine(const std::vector<std::string>& lines, const std::string& wanted) {
  for (const std::string& line : lines)
    if (line == wanted) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// The script

struct BadScript {
  const char* script;
  // A refused script writes its error line and nothing else, not even an exit line.
  const char* expected;  // the whole trace
};

TEST(ReplayScript, RefusesBadLinesNamingTheLine) {
  const BadScript cases[] = {
      {"# comment\n\nbogus 1\n", "error 3: unknown directive \"bogus\"\n"},
      {"at x mouse 1 2\n",
       "error 1: bad time \"x\" (a whole number from 0 to 9223372036854775807)\n"},
      {"at -1 close\n",
       "error 1: bad time \"-1\" (a whole number from 0 to 9223372036854775807)\n"},
      {"at +1 close\n",
       "error 1: bad time \"+1\" (a whole number from 0 to 9223372036854775807)\n"},
      {"at 99999999999999999999 close\n",
       "error 1: bad time \"99999999999999999999\" (a whole number from 0 to "
       "9223372036854775807)\n"},
      {"at 1\n",
       "error 1: \"at\" takes: at N mouse X Y | at N buttons B | at N key CODE 0/1 | "
       "at N close [after K]\n"},
      {"seed 1\nat 1 mouse 1\n", "error 2: \"mouse\" takes X and Y\n"},
      {"at 1 mouse 2147483648 0\n",
       "error 1: bad x \"2147483648\" (a whole number from -2147483648 to 2147483647)\n"},
      {"at 1 mouse 1 2 3\n", "error 1: \"mouse\" takes X and Y\n"},
      {"at 1 buttons 8\n", "error 1: bad buttons \"8\" (a whole number from 0 to 7)\n"},
      {"at 1 key 256 1\n", "error 1: bad key code \"256\" (a whole number from 0 to 255)\n"},
      {"at 1 key 1 2\n", "error 1: bad key state \"2\" (a whole number from 0 to 1)\n"},
      {"at 1 close now\n", "error 1: \"close\" takes nothing more, or \"after K\"\n"},
      {"at 1 close after -1\n",
       "error 1: bad pump count \"-1\" (a whole number from 0 to 2147483647)\n"},
      {"at 1 jump\n", "error 1: unknown input \"jump\" after \"at N\"\n"},
      {"seed -1\n", "error 1: bad seed \"-1\" (a whole number from 0 to 4294967295)\n"},
      {"seed 4294967296\n",
       "error 1: bad seed \"4294967296\" (a whole number from 0 to 4294967295)\n"},
      {"seed 1\nseed 2\n", "error 2: \"seed\" given twice\n"},
      {"seed 1 2\n", "error 1: \"seed\" takes one value S\n"},
      {"limit\n", "error 1: \"limit\" takes one time N\n"},
      {"limit 5\nlimit 6\n", "error 2: \"limit\" given twice\n"},
      {"fail-startup now\n", "error 1: \"fail-startup\" takes nothing more\n"},
      {"fail-startup\nfail-startup\n", "error 2: \"fail-startup\" given twice\n"},
      {"missing   # no name, only a comment\n", "error 1: \"missing\" takes a file name\n"},
      {"Seed 1\n", "error 1: unknown directive \"Seed\"\n"},
  };
  // RunReplay without a line callback collects the trace as one string; every refused script exits
  // with 2.
  for (const BadScript& c : cases) {
    Replay replay = RunReplay(c.script);
    EXPECT_EQ(replay.trace, c.expected) << "script:\n" << c.script;
    EXPECT_EQ(replay.exitCode, 2) << "script:\n" << c.script;
  }
}

TEST(ReplayScript, ReadsEveryDirectiveWithCommentsBlanksTabsAndCrlf) {
  // Mixes CRLF, a tab-indented directive, a trailing comment and repeated spaces. The second
  // missing name keeps its inner spaces but loses the ones around it.
  const std::string text =
      "# a replay\r\n"
      "seed 7   # trailing comment\r\n"
      "\r\n"
      "limit 9\n"
      "\tfail-startup\n"
      "missing 豚歩き.gf\n"
      "missing  name with spaces.gf  \n"
      "at 5 mouse -3 700\n"
      "at 2 buttons 3\n"
      "at 2 key 57 1\n"
      "at 0 close\n";
  ReplayScript script;
  ScriptError error;
  ASSERT_TRUE(ParseReplayScript(text, &script, &error)) << error.line << ": " << error.message;
  EXPECT_EQ(script.seed, 7u);
  EXPECT_EQ(script.escapeLimit, 9);
  EXPECT_TRUE(script.failStartup);
  ASSERT_EQ(script.missing.size(), 2u);
  EXPECT_EQ(script.missing[0], "豚歩き.gf");
  EXPECT_EQ(script.missing[1], "name with spaces.gf");
  // In time order; equal times keep the order of their lines.
  ASSERT_EQ(script.events.size(), 4u);
  // Worked order: close at 0 comes first, then the two lines at time 2 in line order (buttons
  // before key), then the mouse at 5.
  EXPECT_EQ(script.events[0].kind, InputKind::Close);
  EXPECT_EQ(script.events[1].kind, InputKind::Buttons);
  EXPECT_EQ(script.events[1].a, 3);
  EXPECT_EQ(script.events[2].kind, InputKind::Key);
  EXPECT_EQ(script.events[2].a, 57);
  EXPECT_EQ(script.events[3].kind, InputKind::Mouse);
  // Negative coordinates are accepted at parse time; for a mouse event a holds x and b holds y.
  EXPECT_EQ(script.events[3].a, -3);
  EXPECT_EQ(script.events[3].b, 700);
}

TEST(ReplayScript, EmptyScriptTakesTheDefaults) {
  ReplayScript script;
  ScriptError error;
  ASSERT_TRUE(ParseReplayScript("", &script, &error));
  // With no directives the seed is 1, the escape limit 100000, and nothing is missing or
  // scheduled.
  EXPECT_EQ(script.seed, 1u);
  EXPECT_EQ(script.escapeLimit, 100000);
  EXPECT_FALSE(script.failStartup);
  EXPECT_TRUE(script.missing.empty());
  EXPECT_TRUE(script.events.empty());
}

// ---------------------------------------------------------------------------------------------
// Answers from the script, by time

// One read of each kind per time step, presenting in between, for times 0 to last.
std::vector<std::string> ReadsOverTime(const std::string& script, int last,
                                       const std::function<void(int)>& atTime = nullptr) {
  // Each pass reads the mouse, buttons, Escape, key 57 and the window pump, then presents.
  // Presenting moves the kit's clock one step, so the row labelled t is read at time t.
  std::vector<std::string> reads;
  RunBody(script, [&] {
    for (int t = 0; t <= last; ++t) {
      // Runs before the reads, so anything it does at time t already shows in row t.
      if (atTime) atTime(t);
      int x = 0;
      int y = 0;
      ReadMousePosition(&x, &y);
      reads.push_back(std::to_string(t) + ": mouse " + std::to_string(x) + " " + std::to_string(y) +
                      " buttons " + std::to_string(ReadMouseButtons()) + " escape " +
                      std::to_string(ReadKeyState(KeyCodeEscape)) + " key57 " +
                      std::to_string(ReadKeyState(57)) + " pump " +
                      std::to_string(PumpWindowMessages()));
      // Without this the clock would stay at 0, and every row would show the time-0 answers.
      PresentBackScreen();
    }
    return 0;
  });
  return reads;
}

TEST(ScriptedKitInput, LargestTimeNotAboveNowHoldsAndTheLaterLineWinsATie) {
  // Lines out of time order on purpose; at time 2 the second of the two lines holds.
  const std::string script =
      "at 5 mouse 50 60\n"
      "at 2 mouse 10 20\n"
      "at 2 mouse 30 40\n"
      "at 1 buttons 1\n"
      "at 3 buttons 2\n"
      "at 3 buttons 4\n"
      "at 4 buttons 0\n"
      "at 2 key 57 1\n"
      "at 4 key 57 0\n"
      "at 1 key 1 1\n"
      "at 2 key 1 0\n"
      "at 3 close\n";
  // Before any directive applies, the mouse reads (0, 0), keys and buttons read 0 and the pump
  // reads 0. After close at 3 the pump stays -1, since nothing reopens the window.
  const std::vector<std::string> expected = {
      "0: mouse 0 0 buttons 0 escape 0 key57 0 pump 0",
      "1: mouse 0 0 buttons 1 escape 1 key57 0 pump 0",
      "2: mouse 30 40 buttons 1 escape 0 key57 1 pump 0",
      "3: mouse 30 40 buttons 4 escape 0 key57 1 pump -1",
      "4: mouse 30 40 buttons 0 escape 0 key57 0 pump -1",
      "5: mouse 50 60 buttons 0 escape 0 key57 0 pump -1",
      "6: mouse 50 60 buttons 0 escape 0 key57 0 pump -1",
  };
  EXPECT_EQ(ReadsOverTime(script, 6), expected);
}

TEST(ScriptedKitInput, EscapeLimitOverridesTheKeyDirectivesOnlyForEscape) {
  // With limit 2, Escape reads 1 from time 2 on, even though the key lines hold it released at 0
  // and at 3. Key 57 is untouched.
  const std::string script = "limit 2\nat 0 key 1 0\nat 3 key 1 0\n";
  const std::vector<std::string> expected = {
      "0: mouse 0 0 buttons 0 escape 0 key57 0 pump 0",
      "1: mouse 0 0 buttons 0 escape 0 key57 0 pump 0",
      "2: mouse 0 0 buttons 0 escape 1 key57 0 pump 0",
      "3: mouse 0 0 buttons 0 escape 1 key57 0 pump 0",
  };
  EXPECT_EQ(ReadsOverTime(script, 3), expected);
}

TEST(ScriptedKitInput, MovedCursorHoldsUntilAMouseDirectiveOfALaterTime) {
  // Directives at 0 and 1 are older than the move at 1; the one at 3 is later and takes over.
  const std::string script = "at 0 mouse 5 5\nat 1 mouse 6 6\nat 3 mouse 7 7\n";
  std::vector<std::string> reads = ReadsOverTime(script, 4, [](int t) {
    // The move happens at time 1 after the time-1 directive already applies, so it wins and is
    // clamped from (700, -5) to (640, 0).
    if (t == 1) MoveMouseCursor(700, -5);
  });
  const std::vector<std::string> expected = {
      "0: mouse 5 5 buttons 0 escape 0 key57 0 pump 0",
      "1: mouse 640 0 buttons 0 escape 0 key57 0 pump 0",
      "2: mouse 640 0 buttons 0 escape 0 key57 0 pump 0",
      "3: mouse 7 7 buttons 0 escape 0 key57 0 pump 0",
      "4: mouse 7 7 buttons 0 escape 0 key57 0 pump 0",
  };
  EXPECT_EQ(reads, expected);
}

TEST(ScriptedKitInput, MoveClampsToTheScreenSizeItself) {
  struct Case {
    int x, y, wantX, wantY;
  };
  // The clamp range is 0 to 640 and 0 to 480 inclusive; INT_MIN and INT_MAX clamp to the ends
  // without overflowing.
  const Case cases[] = {{-5, -7, 0, 0},       {700, 500, 640, 480}, {640, 480, 640, 480},
                        {639, 479, 639, 479}, {2, 478, 2, 478},     {INT_MIN, INT_MAX, 0, 480}};
  for (const Case& c : cases) {
    // Starts at -99 so that a read that never happened shows up as a failure.
    int x = -99;
    int y = -99;
    RunBody("", [&] {
      MoveMouseCursor(c.x, c.y);
      ReadMousePosition(&x, &y);
      return 0;
    });
    EXPECT_EQ(x, c.wantX) << "move to " << c.x << "," << c.y;
    EXPECT_EQ(y, c.wantY) << "move to " << c.x << "," << c.y;
  }
}

TEST(ScriptedKitInput, RandomNumbersAreTheHighWordOfOutputTimesBoundPlusOne) {
  // 3499211612 is the first output of std::mt19937 seeded 5489; 3499211612 * 401 >> 32 = 326.
  struct Case {
    int bound;
    int expected;
  };
  // Bounds of 0 or below give 0. INT_MAX multiplies by 2^31, so the result is the output halved:
  // 3499211612 / 2 = 1749605806.
  const Case cases[] = {{400, 326}, {0, 0}, {-5, 0}, {INT_MAX, 1749605806}};
  for (const Case& c : cases) {
    int got = -1;
    RunBody("seed 5489\n", [&] {
      got = PickRandomInteger(c.bound);
      return 0;
    });
    EXPECT_EQ(got, c.expected) << "bound " << c.bound;
  }
}

TEST(ScriptedKitInput, SeedChoosesTheSequenceAndStartUpRestartsIt) {
  auto draws = [](const std::string& script) {
    std::vector<int> numbers;
    // One draw, a library start-up, then two more draws. Start-up restarts the sequence from the
    // seed, so seeded[1] repeats seeded[0], which is 326.
    RunBody(script, [&] {
      numbers.push_back(PickRandomInteger(400));
      StartUpLibrary();
      numbers.push_back(PickRandomInteger(400));
      numbers.push_back(PickRandomInteger(400));
      return 0;
    });
    return numbers;
  };
  std::vector<int> seeded = draws("seed 5489\n");
  EXPECT_EQ(seeded[0], 326);
  EXPECT_EQ(seeded[1], 326);
  EXPECT_NE(draws("seed 1\n"), draws("seed 2\n"));
  // An empty script draws the same numbers as seed 1, its default.
  EXPECT_EQ(draws(""), draws("seed 1\n"));
}

// ---------------------------------------------------------------------------------------------
// Files and handles

TEST(ScriptedKitHandles, MissingFileFailsForThatNameOnly) {
  // The game passes Shift JIS bytes while the script names files in UTF-8; the kit matches the
  // two.
  const std::string sjisPig = Utf8ToSjis("豚歩き.gf");
  const std::string sjisCheese = Utf8ToSjis("チーズ.gf");
  std::vector<int> got;
  RunBody("missing 豚歩き.gf\nmissing buhii.sf\n", [&] {
    got.push_back(ReadImageToGraph(sjisPig.c_str()));
    got.push_back(ReadImageToGraph(sjisCheese.c_str()));
    got.push_back(ReadSoundFile("buhii.sf"));
    got.push_back(ReadSoundFile("sword1.sf"));
    got.push_back(ReadImageToGraph("buhii.sf"));  // a graphic of that name is missing too
    got.push_back(ReadSoundFile("BUHII.SF"));     // names are compared exactly
    got.push_back(ReadImageToGraph(nullptr));
    return 0;
  });
  // A failed load makes nothing, so it takes no number from either sequence.
  EXPECT_EQ(got, (std::vector<int>{-1, 0, -1, 0, -1, 1, -1}));
  // The counts can still be read after the run. Only the cheese graphic is live, and the two live
  // sounds are sword1.sf and BUHII.SF.
  EXPECT_EQ(CountLiveGraphs(), 1);
  EXPECT_EQ(CountLiveSounds(), 2);
}

TEST(ScriptedKitHandles, HandlesCountUpInTwoSequencesAndAreNeverReused) {
  std::vector<int> got;
  int liveGraphs = 0;
  int liveSounds = 0;
  RunBody("", [&] {
    got.push_back(ReadImageToGraph("a.gf"));  // graphic 0
    got.push_back(ReadSoundFile("a.sf"));     // sound 0
    got.push_back(ReadImageToGraph("a.gf"));  // graphic 1, the same file again
    // Release gives 0 for a live handle and -1 when it is called on the same handle again.
    got.push_back(ReleaseGraph(0));
    got.push_back(ReleaseGraph(0));           // already gone
    got.push_back(ReadImageToGraph("b.gf"));  // 2, not 0 again
    got.push_back(ReleaseSound(0));
    got.push_back(ReadSoundFile("b.sf"));  // 1
    liveGraphs = CountLiveGraphs();
    liveSounds = CountLiveSounds();
    return 0;
  });
  EXPECT_EQ(got, (std::vector<int>{0, 0, 1, 0, -1, 2, 0, 1}));
  EXPECT_EQ(liveGraphs, 2);
  EXPECT_EQ(liveSounds, 1);
  // The peak is the most handles live at once. Graphics reach 2 before the release and again after
  // b.gf; sounds never pass 1.
  EXPECT_EQ(PeakLiveGraphs(), 2);
  EXPECT_EQ(PeakLiveSounds(), 1);
}

TEST(ScriptedKitHandles, DeadHandlesGiveMinusOneAndLiveOnesZero) {
  struct Operation {
    const char* name;
    std::function<int(int graph, int sound)> call;
  };
  // Each operation gets both a graphic and a sound handle and uses the one of its own kind.
  const Operation operations[] = {
      {"BlitGraph", [](int g, int) { return BlitGraph(0, 0, g, 1); }},
      {"BlitGraphPart", [](int g, int) { return BlitGraphPart(0, 0, 0, 0, 32, 32, g, 1, 0); }},
      {"SelectDrawTarget", [](int g, int) { return SelectDrawTarget(g); }},
      {"AdjustSoundVolume", [](int, int s) { return AdjustSoundVolume(8000, s); }},
      {"StartSound", [](int, int s) { return StartSound(s, PlayBackground, 1); }},
      {"HaltSound", [](int, int s) { return HaltSound(s); }},
      {"ReleaseGraph", [](int g, int) { return ReleaseGraph(g); }},
      {"ReleaseSound", [](int, int s) { return ReleaseSound(s); }},
  };
  for (const Operation& op : operations) {
    std::vector<int> got;
    RunBody("missing gone.gf\nmissing gone.sf\n", [&] {
      int graph = ReadImageToGraph("a.gf");
      int sound = ReadSoundFile("a.sf");
      int released = ReadImageToGraph("b.gf");
      int releasedSound = ReadSoundFile("b.sf");
      ReleaseGraph(released);
      ReleaseSound(releasedSound);
      got.push_back(op.call(graph, sound));                                           // live
      // Both loads fail, so the call receives -1 handles whatever order the arguments are
      // evaluated in.
      got.push_back(op.call(ReadImageToGraph("gone.gf"), ReadSoundFile("gone.sf")));  // -1
      got.push_back(op.call(released, releasedSound));                                // released
      got.push_back(op.call(99, 99));                                                 // never made
      got.push_back(op.call(-3, -3));
      return 0;
    });
    // Only the live handle gives 0; failed, released, never-made and negative handles all give -1.
    EXPECT_EQ(got, (std::vector<int>{0, -1, -1, -1, -1})) << op.name;
  }
}

TEST(ScriptedKitHandles, ScreensAreTargetsWithoutAnyGraphic) {
  std::vector<int> got;
  RunBody("", [&] {
    // The two screen constants are accepted as targets with nothing loaded; -1 and 0 name no
    // screen and no graphic.
    got.push_back(SelectDrawTarget(BackScreen));
    got.push_back(SelectDrawTarget(FrontScreen));
    got.push_back(SelectDrawTarget(-1));
    got.push_back(SelectDrawTarget(0));
    return 0;
  });
  EXPECT_EQ(got, (std::vector<int>{0, 0, -1, -1}));
}

TEST(ScriptedKitHandles, ShutDownReleasesEverythingButKeepsThePeak) {
  std::vector<int> got;
  RunBody("", [&] {
    for (int i = 0; i < 3; ++i) ReadImageToGraph("a.gf");
    ReadSoundFile("a.sf");
    ShutDownLibrary();
    // Shut-down kills graphic 2 and sound 0. The next graphic is numbered 3, so numbering carries
    // on past shut-down.
    got.push_back(BlitGraph(0, 0, 2, 0));
    got.push_back(StartSound(0, PlayLoop, 1));
    got.push_back(ReadImageToGraph("a.gf"));
    return 0;
  });
  EXPECT_EQ(got, (std::vector<int>{-1, -1, 3}));
  // Counts after the run show what is live at its end: the one graphic loaded after shut-down.
  EXPECT_EQ(CountLiveGraphs(), 1);
  EXPECT_EQ(CountLiveSounds(), 0);
  EXPECT_EQ(PeakLiveGraphs(), 3);
  EXPECT_EQ(PeakLiveSounds(), 1);
}

// One kind of handle with its live limit, how to make and free one, its peak counter, and the last
// two trace lines expected before the exit line.
struct LimitCase {
  const char* kind;
  int limit;
  std::function<int()> make;
  std::function<int(int)> release;
  std::function<int()> peak;
  // Handle 30000 (or 4096) is correct because released numbers are never reused. The make after
  // the release gets the next number, not 0.
  const char* lastCallLine;  // the call before the one that never returned
  const char* fatalLine;
};

TEST(ScriptedKitHandles, OneMoreThanTheLiveLimitEndsTheRunFatally) {
  const LimitCase cases[] = {
      {"graphics", 30000, [] { return ReadImageToGraph("a.gf"); }, ReleaseGraph, PeakLiveGraphs,
       "0 ReadImageToGraph \"a.gf\" -> 30000",
       "fatal \"グラフィックの数が許容量を越えました終了します\""},
      {"sounds", 4096, [] { return ReadSoundFile("a.sf"); }, ReleaseSound, PeakLiveSounds,
       "0 ReadSoundFile \"a.sf\" -> 4096", "fatal \"サウンドの数が許容量を越えました終了します\""},
  };
  for (const LimitCase& c : cases) {
    bool pastTheLimit = false;
    std::vector<std::string> tail;
    // Keeps only the last three lines, so tens of thousands of load lines are not all stored.
    auto keepTail = [&tail](const std::string& line) {
      tail.push_back(line);
      if (tail.size() > 3) tail.erase(tail.begin());
    };
    int exitCode = RunScripted(
        "",
        [&] {
          // Handles 0 to limit - 1 are made, so exactly the limit is live.
          for (int i = 0; i < c.limit; ++i) c.make();
          // At the limit, releasing one makes room for one more.
          c.release(0);
          c.make();
          c.make();
          // Stays false only if the over-limit make never returns to body.
          pastTheLimit = true;
          return 0;
        },
        keepTail);
    EXPECT_FALSE(pastTheLimit) << c.kind << ": the run went on after the fatal exit";
    // A fatal exit gives -1 and the trace ends with the fatal line, then "exit -1".
    EXPECT_EQ(exitCode, -1) << c.kind;
    const std::vector<std::string> expected = {c.lastCallLine, c.fatalLine, "exit -1"};
    EXPECT_EQ(tail, expected) << c.kind;
    // The peak stops at the limit, because the failing load adds no handle.
    EXPECT_EQ(c.peak(), c.limit) << c.kind;
  }
}

// ---------------------------------------------------------------------------------------------
// Trace lines

TEST(ScriptedKitTrace, FormatsColoursTextsPointersAndTime) {
  // The game's status line in Shift JIS; the trace shows it in UTF-8.
  const std::string status = Utf8ToSjis(" 狩った豚0　突破した豚 0");
  // The script puts the mouse at (-12, 480). Script positions are reported unclamped, unlike
  // MoveMouseCursor's.
  BodyRun run = RunBody("at 1 mouse -12 480\n", [&] {
    PackScreenColor(255, 128, 1);
    // Worked: 266 & 0xFF is 0x0A, -1 becomes 0xFF and 0 stays 0x00, under alpha 0xFF, giving
    // 0xFF0AFF00.
    PackScreenColor(266, -1, 0);  // only the low 8 bits count
    PaintBox(0, 0, 640, 480, 0xFF000000u, 1);
    PresentBackScreen();
    int x = 0;
    int y = 0;
    ReadMousePosition(&x, &y);
    // A null out-pointer is traced as "-" in its place.
    ReadMousePosition(nullptr, &y);
    PaintText(0, 0, status.c_str(), 0xFFFFFF00u, 0);
    // Quotes and backslashes are escaped and the newline becomes \x0A. The colour argument prints
    // in hex, the last argument as an unsigned decimal.
    PaintText(1, 2, "say \"hi\" C:\\x\n", 0xFFFFFFFFu, 0xFFFFFFFFu);
    SetWindowCaption(nullptr);
    // Graphic 7 was never made, so the blit gives -1.
    BlitGraphPart(340, 0, 0, 0, 32, 32, 7, 1, 0);
    WaitMilliseconds(1);
    // The body's return value becomes both the "exit 3" line and the run's exit code.
    return 3;
  });
  const std::vector<std::string> expected = {
      "0 PackScreenColor 255 128 1 -> 0xFFFF8001",
      "0 PackScreenColor 266 -1 0 -> 0xFF0AFF00",
      "0 PaintBox 0 0 640 480 0xFF000000 1 -> 0",
      "0 PresentBackScreen -> 0",
      "1 ReadMousePosition -12 480 -> 0",
      "1 ReadMousePosition - 480 -> 0",
      "1 PaintText 0 0 \" 狩った豚0　突破した豚 0\" 0xFFFFFF00 0 -> 0",
      "1 PaintText 1 2 \"say \\\"hi\\\" C:\\\\x\\x0A\" 0xFFFFFFFF 4294967295 -> 0",
      "1 SetWindowCaption null -> 0",
      "1 BlitGraphPart 340 0 0 0 32 32 7 1 0 -> -1",
      "1 WaitMilliseconds 1 -> 0",
      "exit 3",
  };
  EXPECT_EQ(run.lines, expected) << Joined(run.lines);
  EXPECT_EQ(run.exitCode, 3);
}

TEST(ScriptedKitTrace, UndecodableShiftJisBecomesReplacementCharacters) {
  BodyRun run = RunBody("", [] {
    // The trace turns the lone lead byte into U+FFFD, the three bytes EF BF BD in UTF-8.
    PaintText(0, 0, "a\x81", 0xFF000000u, 0);  // a lead byte with nothing after it
    return 0;
  });
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines[0], "0 PaintText 0 0 \"a\xEF\xBF\xBD\" 0xFF000000 0 -> 0");
}

// ---------------------------------------------------------------------------------------------
// The real game against small scripts

TEST(ScriptedGame, FailedStartUpEndsAtOnceWithMinusOne) {
  // The game stops right after StartUpLibrary fails: no caption, no loads, exit -1.
  Replay replay = RunReplay("fail-startup\n");
  EXPECT_EQ(replay.trace,
            "0 ChangeWindowMode 1 -> 0\n"
            "0 StartUpLibrary -> -1\n"
            "exit -1\n");
  EXPECT_EQ(replay.exitCode, -1);
}

// Splits on newlines; the trace's final newline adds no empty last element.
std::vector<std::string> Lines(const std::string& trace) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < trace.size()) {
    std::size_t end = trace.find('\n', start);
    lines.push_back(trace.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Keeps only the last count lines, or all of them when there are fewer.
std::vector<std::string> LastLines(const std::string& trace, std::size_t count) {
  std::vector<std::string> lines = Lines(trace);
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - count);
  return lines;
}

TEST(ScriptedGame, StartUpSequenceThenTheFirstSetUp) {
  // Escape is held from time 0, yet the whole start-up and set-up run first. Graphics and sounds
  // number separately: the field is graphic 0 and sword1.sf is sound 1, after the music's 0.
  Replay replay = RunReplay("at 0 key 1 1\n");
  std::vector<std::string> lines = Lines(replay.trace);
  const std::vector<std::string> expected = {
      "0 ChangeWindowMode 1 -> 0",
      "0 StartUpLibrary -> 0",
      "0 SetWindowCaption \"HOOFSTORM!\" -> 0",
      "0 SetWindowIconResource 102 -> 0",
      "0 ShowMouseCursor 0 -> 0",
      "0 SetKeyColor 0 255 0 -> 0",
      "0 ReadSoundFile \"BGM.mf\" -> 0",
      "0 AdjustSoundVolume 10000 0 -> 0",
      "0 StartSound 0 3 1 -> 0",
      "0 ReadImageToGraph \"フィールド00.gf\" -> 0",
      "0 ReadImageToGraph \"フェアリー.gf\" -> 1",
      "0 ReadSoundFile \"sword1.sf\" -> 1",
  };
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected)
      << replay.trace;
}

TEST(ScriptedGame, EscapeOnTheFirstTitleScreenQuitsWithoutPlay) {
  Replay replay = RunReplay("at 0 key 1 1\n");
  EXPECT_EQ(replay.exitCode, 0);
  const std::vector<std::string> expected = {"1 ReadKeyState 1 -> 1", "1 HaltSound 0 -> 0",
                                             "1 ShutDownLibrary -> 0", "exit 0"};
  EXPECT_EQ(LastLines(replay.trace, 4), expected) << replay.trace;
  // Escape is read at time 1, on the first title pass, so the game stops the music and shuts down
  // before any play frame draws.
  EXPECT_EQ(replay.trace.find("BlitGraphPart"), std::string::npos) << "a play frame ran";
  // Zero after shut-down, which released everything the set-up loaded.
  EXPECT_EQ(CountLiveGraphs(), 0);
  EXPECT_EQ(CountLiveSounds(), 0);
  // One set-up: 328 graphics, 101 sounds and the music.
  EXPECT_EQ(PeakLiveGraphs(), 328);
  EXPECT_EQ(PeakLiveSounds(), 102);
}

TEST(ScriptedGame, ClosedWindowQuitsFromTheTitleScreen) {
  Replay replay = RunReplay("at 0 close\n");
  EXPECT_EQ(replay.exitCode, 0);
  // The Escape read shows 0; the closed window then makes the pump give -1, which ends the game
  // the same way as Escape.
  const std::vector<std::string> expected = {"1 ReadKeyState 1 -> 0", "1 PumpWindowMessages -> -1",
                                             "1 HaltSound 0 -> 0", "1 ShutDownLibrary -> 0",
                                             "exit 0"};
  EXPECT_EQ(LastLines(replay.trace, 5), expected) << replay.trace;
}

TEST(ScriptedGame, MissingMusicGivesMinusOneToEveryMusicCall) {
  // The failed music load gives -1, and that handle is passed on to the volume, start and halt
  // calls, each of which fails. Sword1.sf then takes sound 0, because the failed load used no
  // number.
  Replay replay = RunReplay("missing BGM.mf\nat 0 key 1 1\n");
  EXPECT_EQ(replay.exitCode, 0);
  std::vector<std::string> lines = Lines(replay.trace);
  EXPECT_TRUE(HasLine(lines, "0 ReadSoundFile \"BGM.mf\" -> -1"));
  EXPECT_TRUE(HasLine(lines, "0 AdjustSoundVolume 10000 -1 -> -1"));
  EXPECT_TRUE(HasLine(lines, "0 StartSound -1 3 1 -> -1"));
  EXPECT_TRUE(HasLine(lines, "0 ReadSoundFile \"sword1.sf\" -> 0"));
  EXPECT_TRUE(HasLine(lines, "1 HaltSound -1 -> -1"));
}

TEST(ScriptedGame, MissingPictureIsDrawnWithMinusOne) {
  // With the field missing, the fairy becomes graphic 0, and the title pass still draws with
  // handle -1.
  Replay replay = RunReplay("missing フィールド00.gf\nat 0 key 1 1\n");
  std::vector<std::string> lines = Lines(replay.trace);
  EXPECT_TRUE(HasLine(lines, "0 ReadImageToGraph \"フィールド00.gf\" -> -1"));
  EXPECT_TRUE(HasLine(lines, "0 ReadImageToGraph \"フェアリー.gf\" -> 0"));
  EXPECT_TRUE(HasLine(lines, "1 BlitGraph 0 0 -1 0 -> -1"));
}

TEST(ScriptedGame, ReplaysAreRepeatableInOneProcess) {
  // Both runs in one process must give equal traces, so the clock, handles and random sequence
  // start afresh for each run.
  const std::string script = "seed 9\nat 1 buttons 1\nat 2 buttons 0\nat 40 key 1 1\n";
  Replay first = RunReplay(script);
  Replay second = RunReplay(script);
  EXPECT_EQ(first.trace, second.trace);
  EXPECT_EQ(first.exitCode, 0);
  std::vector<std::string> streamed;
  // The streaming form returns only the exit code; its lines joined must equal the collected
  // trace.
  int exitCode = RunReplay(script, [&](const std::string& line) { streamed.push_back(line); });
  EXPECT_EQ(Joined(streamed), first.trace);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(streamed.back(), "exit 0");
}

// ---------------------------------------------------------------------------------------------
// The replay tool

struct ToolRun {
  // Stays -1 when the pipe cannot open or the tool does not exit normally.
  int status = -1;
  std::string out;
};

ToolRun RunTool(const std::string& arguments) {
  ToolRun run;
  // Standard error is thrown away, so out holds only what the tool prints to standard output.
  std::string command =
      std::string(HOOFSTORM_BINARY_DIR) + "/hoofstorm-replay " + arguments + " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) run.out.append(chunk, got);
  int status = pclose(pipe);
  // WEXITSTATUS keeps only the low 8 bits, which is why a game exit of -1 shows as 255.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string WriteScript(const std::string& name, const std::string& text) {
  std::string path = std::string(HOOFSTORM_BINARY_DIR) + "/" + name;
  // Written in binary mode, so newlines are not translated. The temporary stream closes at the end
  // of the statement, before the tool reads the file.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(ReplayTool, PrintsTheTraceAndExitsWithTheGamesCode) {
  const std::string script = "at 0 key 1 1\n";
  ToolRun run = RunTool(WriteScript("replay_tool_escape.txt", script));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, RunReplay(script).trace);

  run = RunTool(WriteScript("replay_tool_fail.txt", "fail-startup\n"));
  EXPECT_EQ(run.status, 255);  // -1
  EXPECT_EQ(run.out, RunReplay("fail-startup\n").trace);
}

TEST(ReplayTool, UsageAndScriptErrorsPrintNothingAndExitTwo) {
  // No argument, two arguments, a bad script line, a missing file and a folder must each exit with
  // 2 and print nothing to standard output.
  const std::string cases[] = {
      "",
      "a b",
      WriteScript("replay_tool_bad.txt", "seed 1\nat 1 fly\n"),
      std::string(HOOFSTORM_BINARY_DIR) + "/no-such-script.txt",
      std::string(HOOFSTORM_BINARY_DIR),  // a folder opens but does not read
  };
  for (const std::string& arguments : cases) {
    ToolRun run = RunTool(arguments);
    EXPECT_EQ(run.status, 2) << "arguments: " << arguments;
    EXPECT_EQ(run.out, "") << "arguments: " << arguments;
  }
}

}  // namespace
