#pragma once
// The top of the program: command line, start-up order, the game, tear-down.

// The whole program: parses the command line, runs the application and sweeps the objects left. Answers the
// process exit status.
int KorvaneMain(int argc, char** argv);
