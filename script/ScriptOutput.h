#pragma once
// What scripts write with `io.write` and `print`: a line of the engine log each (channel 3), and on the standard
// output only when asked (korvane --echo-scripts), so a player's terminal stays quiet.

struct lua_State;

// Whether script output goes to the standard output as well as to the log (off until set).
void SetScriptOutputEcho(bool echo);
bool IsScriptOutputEchoed();

// Replaces `io.write` and `print` of a script's fresh run state with the engine's own (io.write only while the
// default output is the standard output: a file chosen with io.output gets what is written, as before).
void RegisterScriptOutput(lua_State* L);

// Logs what was written since the last line ended (at shut-down).
void FlushScriptOutput();
