// The browser's display options pop-up: how the list is shown and sorted.
#pragma once

// Sets browserShowMode and browserSortMode; 1 when either differs from its
// value at the start (the list must be rebuilt), else 0.
int browserOptions(void);
