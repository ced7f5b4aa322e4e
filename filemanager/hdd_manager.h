// The HDD manager screen.
#pragma once
#include "filemanager/hdd_info.h"

// Text of the HDL calls' diagnostic pop-ups.
extern char debugMessageBuffer[2400];

void hddManager();
// The R1 menu for a record: 0 Create, 1 Remove, 2 Rename, 3 Expand,
// 4 Inject, 5 Format, -1 backed out.
int hddMenuPopup(PartitionInfo record);
// The enable flags the menu builds for a record.
void hddMenuEnabled(const PartitionInfo &record, unsigned char enabled[6]);
// Shows text in a message box until a button is pressed; the buttons.
int showDebugMessage(const char *text);
// A pie of centre (cx, cy), radii r and rv: percent in the first graph colour
// from the top, clockwise, the rest in the second.
void hddPieChart(int cx, int cy, int r, int rv, int percent);
float sinDeg(float degrees);
float cosDeg(float degrees);
// The screen's selection and scroll position back to their start (tests).
void resetHddManager();
