// The game's sounds, synthesised: the swing, the pig's squeal and the looping music.
#pragma once

#include "encoders.h"

Sound MakeSwingSound();
Sound MakeSquealSound();
// Whole bars whose last frame runs on into the first, so the music loops without a seam.
Sound MakeMusic();
