// IOP interrupt control. Modules hold interrupts off around shared memory
// calls; the calls nest.
#pragma once

// Holds interrupts off; *state gets what CpuResumeIntr needs. 0.
int CpuSuspendIntr(int *state);
// Undoes the matching CpuSuspendIntr. 0.
int CpuResumeIntr(int state);
