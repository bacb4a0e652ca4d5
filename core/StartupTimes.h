#pragma once
// How long start-up takes, phase by phase, from the program's entry to its first presented frame. The
// program marks the end of each phase; the renderer ends the last one when it presents its first frame, and
// the times go to the engine log once (channel 3), for whoever wants to know where start-up goes.

// Starts the clock at the program's entry; forgets earlier marks.
void BeginStartupTimes();
// Ends the phase running since the previous mark (or since the entry) and names it.
void MarkStartupPhase(const char* name);
// Ends the last phase, named `lastPhase`, at the first presented frame and logs the times, once: later calls
// do nothing, and nothing is logged when BeginStartupTimes never ran.
void ReportStartupTimes(const char* lastPhase);
