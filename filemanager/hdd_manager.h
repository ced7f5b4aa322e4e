// The HDD manager screen.
#pragma once

void hddManager();
