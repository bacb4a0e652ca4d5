#pragma once
// A request to end the program from outside (SIGTERM, SIGINT). The signal handler only notes it; the window
// pump turns it into a close of the window, so the game ends through its normal tear-down (settings and
// progress saved), and a script busy in a long loop hands the pass back when it sees it.

// Notes the request. Safe to call from a signal handler.
void RaiseStopSignal();
// Whether a request was noted and not cleared.
bool StopSignalRaised();
// Forgets a noted request (a new run in the same process, tests).
void ClearStopSignal();
