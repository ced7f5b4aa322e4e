// One diagnostics line on standard output for a file operation that failed,
// naming the entry and the device's answer; the screen keeps its own short
// message.
#pragma once

// What the answer means: an iomanX result, or with card set a memory-card
// request's.
const char *describeAnswer(int answer, bool card);

// "<action> failed: <path>: <answer> (<meaning>)".
void reportFailure(const char *action, const char *path, int answer, bool card = false);
// "<action> failed: <path>: <why>" for a failure the device did not answer.
void reportRefusal(const char *action, const char *path, const char *why);
