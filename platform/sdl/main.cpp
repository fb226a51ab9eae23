// The program's start: the game's entry, its result as the exit code.
#include "kit.h"

int main() { return WinMain(nullptr, nullptr, nullptr, 1); }
