// The built-in English UI texts.
#pragma once

constexpr int LANG_TEXT_COUNT = 329;  // texts 0 to 328
constexpr int LANG_SLOTS = 330;       // the last slot is a null pointer

extern const char *const langDefault[LANG_SLOTS];
