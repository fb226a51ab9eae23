// The kit log "AppLog.txt": emptied at start-up, one UTF-8 line per kit event.
#pragma once

#include <string>

// Empties (creates) AppLog.txt in the current folder and restarts the millisecond prefix.
void OpenKitLog();
void CloseKitLog();
// One line, "<ms>: <text>"; the text is UTF-8. Before OpenKitLog it goes to stderr only.
void WriteKitLog(const std::string& utf8Text);
// Same, for a text the kit was handed in Shift-JIS with a %s for a Shift-JIS path.
void WriteKitLogSjisPath(const std::string& utf8Format, const char* sjisPath);
