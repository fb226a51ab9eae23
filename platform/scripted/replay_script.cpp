// Reads the replay script, line by line, refusing anything it does not know.
#include "replay_script.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstddef>

namespace {

constexpr std::int64_t MaxTime = INT64_MAX;

// Only spaces and tabs separate words; runs of them collapse, and no empty word is ever produced.
std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::string Trimmed(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t");
  // A text of nothing but blanks trims to the empty string.
  if (first == std::string::npos) return "";
  std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Plain decimal, an optional minus only where low is negative; the whole word must be the number.
bool ReadNumber(const std::string& word, std::int64_t low, std::int64_t high, std::int64_t* value) {
  if (word.empty() || word[0] == '+') return false;
  std::int64_t parsed = 0;
  const char* end = word.data() + word.size();
  auto [stop, problem] = std::from_chars(word.data(), end, parsed);
  // from_chars must consume the whole word, so "12x" fails, and a value outside 64 bits fails as
  // an error rather than wrapping.
  if (problem != std::errc() || stop != end) return false;
  if (parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

// The reader carries the current line's number so that every failure records where it happened;
// error must be set before Fail is called.
struct LineReader {
  int number = 0;
  ScriptError* error = nullptr;

  bool Fail(const std::string& message) {
    error->line = number;
    error->message = message;
    return false;
  }

  bool Number(const std::string& word, const char* what, std::int64_t low, std::int64_t high,
              std::int64_t* value) {
    if (ReadNumber(word, low, high, value)) return true;
    return Fail("bad " + std::string(what) + " \"" + word + "\" (a whole number from " +
                std::to_string(low) + " to " + std::to_string(high) + ")");
  }
};

bool ReadTimedDirective(const std::vector<std::string>& words, LineReader& reader,
                        ReplayScript* script) {
  const char* usage =
      "\"at\" takes: at N mouse X Y | at N buttons B | at N key CODE 0/1 | at N close"
      " [after K]";
  // Fewer than three words leaves no input kind, so the whole usage is reported.
  if (words.size() < 3) return reader.Fail(usage);
  InputEvent event;
  if (!reader.Number(words[1], "time", 0, MaxTime, &event.time)) return false;
  const std::string& input = words[2];
  std::int64_t a = 0;
  std::int64_t b = 0;
  if (input == "mouse") {
    if (words.size() != 5) return reader.Fail("\"mouse\" takes X and Y");
    if (!reader.Number(words[3], "x", INT_MIN, INT_MAX, &a)) return false;
    if (!reader.Number(words[4], "y", INT_MIN, INT_MAX, &b)) return false;
    event.kind = InputKind::Mouse;
  } else if (input == "buttons") {
    if (words.size() != 4) return reader.Fail("\"buttons\" takes one value B");
    if (!reader.Number(words[3], "buttons", 0, 7, &a)) return false;
    event.kind = InputKind::Buttons;
  } else if (input == "key") {
    if (words.size() != 5) return reader.Fail("\"key\" takes CODE and 0 or 1");
    if (!reader.Number(words[3], "key code", 0, 255, &a)) return false;
    if (!reader.Number(words[4], "key state", 0, 1, &b)) return false;
    event.kind = InputKind::Key;
  } else if (input == "close") {
    // "after K" is taken only as the fourth and fifth words; "at 10 close after" has four words
    // and is refused below.
    if (words.size() == 5 && words[3] == "after") {
      if (!reader.Number(words[4], "pump count", 0, INT_MAX, &a)) return false;
    } else if (words.size() != 3) {
      return reader.Fail("\"close\" takes nothing more, or \"after K\"");
    }
    event.kind = InputKind::Close;
  } else {
    return reader.Fail("unknown input \"" + input + "\" after \"at N\"");
  }
  // Each range checked above fits an int, so these casts keep the value; a kind that reads no b
  // leaves it 0.
  event.a = static_cast<int>(a);
  event.b = static_cast<int>(b);
  script->events.push_back(event);
  return true;
}

}  // namespace

bool ParseReplayScript(const std::string& text, ReplayScript* script, ScriptError* error) {
  *script = ReplayScript();
  LineReader reader;
  reader.error = error;
  bool seedGiven = false;
  bool limitGiven = false;
  std::size_t start = 0;
  while (start < text.size()) {
    // A last line without a newline is still read, and a text ending in a newline yields no extra
    // empty line, since start then equals the size.
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++reader.number;
    // A carriage return is dropped so that CRLF scripts read like LF ones.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t hash = line.find('#');
    // A '#' anywhere begins a comment, even inside a "missing" file name.
    if (hash != std::string::npos) line.erase(hash);
    std::vector<std::string> words = SplitWords(line);
    if (words.empty()) continue;
    const std::string& directive = words[0];
    if (directive == "at") {
      if (!ReadTimedDirective(words, reader, script)) return false;
    } else if (directive == "seed") {
      std::int64_t seed = 0;
      if (words.size() != 2) return reader.Fail("\"seed\" takes one value S");
      if (seedGiven) return reader.Fail("\"seed\" given twice");
      // Every seed from 0 to UINT32_MAX fits the 64-bit reader, so the cast to 32 bits is exact.
      if (!reader.Number(words[1], "seed", 0, UINT32_MAX, &seed)) return false;
      script->seed = static_cast<std::uint32_t>(seed);
      seedGiven = true;
    } else if (directive == "limit") {
      if (words.size() != 2) return reader.Fail("\"limit\" takes one time N");
      if (limitGiven) return reader.Fail("\"limit\" given twice");
      if (!reader.Number(words[1], "time", 0, MaxTime, &script->escapeLimit)) return false;
      limitGiven = true;
    } else if (directive == "fail-startup") {
      if (words.size() != 1) return reader.Fail("\"fail-startup\" takes nothing more");
      // The flag itself records that the directive has already been seen, so no separate marker is
      // needed.
      if (script->failStartup) return reader.Fail("\"fail-startup\" given twice");
      script->failStartup = true;
    } else if (directive == "missing") {
      // The name is the rest of the line, so it may hold spaces.
      std::string name = Trimmed(line.substr(line.find("missing") + 7));
      // The name follows the first "missing" on the line, which is the directive itself since it
      // is the first word; the same name may be listed more than once, each time appended.
      if (name.empty()) return reader.Fail("\"missing\" takes a file name");
      script->missing.push_back(name);
    } else {
      return reader.Fail("unknown directive \"" + directive + "\"");
    }
  }
  // Events are sorted by time only after every line is read, so they may be written in any order;
  // the stable sort keeps events of equal time in script order, so "at 5 buttons 1" written before
  // "at 5 buttons 0" stays first.
  std::stable_sort(script->events.begin(), script->events.end(),
                   [](const InputEvent& x, const InputEvent& y) { return x.time < y.time; });
  return true;
}
