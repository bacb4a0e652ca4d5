/*
 * Builds the Markdown text of the script reference as a pure function of the given rows and the
 * phase numbers of core/FramePhases.h. The text is a fixed introduction, then the frame order with
 * those numbers filled in, then the argument kinds, then one table row per function in the order
 * given. A closing note is added only when some row is marked ourOwn. Cell makes each value of a
 * row fit inside a table cell, and FormatScriptReference joins the pieces in exactly this order,
 * so the sections of the file follow that concatenation.
 */
#include "app/ScriptReference.h"

#include "core/FramePhases.h"

#include <string>
#include <string_view>

namespace
{
// Raw string literal: its text is copied verbatim, so the Markdown inside must already be final.
// It ends with a blank line (the empty line before the closing delimiter), which keeps the
// frame-order heading that follows apart from the last paragraph.
const char* const kIntroduction = R"md(# Script functions

<!-- Written by `make docs` from the rows of app/ScriptFunctionTable.cpp: change the rows, then run it. -->

Game flow, menus and the reactions of objects are Lua scripts (Lua 5.1 with the 5.0 compatibility switches:
the base, `io`, `os`, `string`, `math` and `table` libraries; `loadstring`, `loadfile` and `dofile` refuse
precompiled chunks). Every script named in `Data/Scripts/list.dat` (name, kind `t_level`, `t_interface` or
`t_system`, then categories) is `Data/Scripts/<name>.lua` with a run state of its own. It runs as a
coroutine: each frame the game resumes it once, and the script gives the frame back by calling `Update()`.
The global `globalObject` is the script itself, for the command functions below.

The engine talks to a script by queueing commands (a name and text parameters) on it; the script reads them at
its own pace:

    while true do
        while SetNextCommand(globalObject) do
            local command = GetCurrentCommand(globalObject)
            local first, second = GetCurrentParams(globalObject)
            -- ...
        end
        Update()
    end

Object references travel in parameters as text: `StringToPointer` turns one back into a reference.

## Modules

Scripts share code through modules: `require(name)` runs `Data/Scripts/<name>.lua` in the calling script's
state, with the name as its one argument, and answers what it returned (`true` when it returned nothing).
The module is read from `korvane.dat` first, then from the disk, as text only (a precompiled chunk is
refused). It runs once per script: a later `require` of the same module in that script answers the same
value without running it again. A name is parts of letters, digits and `_` joined by `.` or `/`, each
meaning a folder (`menus.common` is `Data/Scripts/menus/common.lua`); letter case does not matter. Any
other name (an empty part, so `..` or a name that starts at a root, or another character) is refused. A
refused name, a missing module, one that does not compile or fails while it runs, and a circle of modules
that require each other (`a -> b -> a`) are script errors that name the module. A module is not a script:
it is not named in `list.dat`.

What a script writes with `io.write` and `print` is a line of the engine log each (`--log FILE`, channel 3);
the terminal gets it too only with `korvane --echo-scripts`. `io.write` takes strings and numbers, as Lua's
own; a script that chose another default output (`io.output("file")`) writes there, and the file handles of
the `io` library (`io.stdout:write`, files a script opens) are Lua's and unchanged.

A script error (a syntax error, a missing required argument, any Lua error) ends that script; it is logged
and printed on standard error, and a `--frames` or `--headless` run whose `main` died of one exits with
status 3. In a game played in a window a `main` that dies ends the game: a message box shows the error, and
once it is closed the game exits with status 3. Under `--watch` the game goes on instead, and the error shows
over it until the script is fixed ([modding.md](modding.md#the-loop-change-a-file-see-it-in-the-running-game)).

)md";

// Ends with a single newline after its last sentence, which is why FormatScriptReference starts
// the table header with "\n": Markdown needs that blank line between a paragraph and a table.
const char* const kArguments = R"md(## Arguments and results

Arguments are read by position; results are answered in order.

| Kind | Meaning |
|---|---|
| ref | an object reference: an engine object that still exists and is of the kind the function wants, else the null reference (`nil`, numbers, destroyed objects all read as null); a function does nothing for a null reference unless it says otherwise |
| text! | a text (a number becomes its text); anything else, or nothing, is a script error |
| text | a text or a number; anything else reads as nothing |
| num! | a number, or a text that reads as one; anything else is a script error |
| num | a number, or a text that reads as one; 0 for anything else. Where it lands in a whole number it is truncated toward zero |
| flag | false for `nil` and `false` (and a missing argument), true for anything else |

An object a function makes for a script (`LoadRenderObject`, `CreateInterface`, `CreateStarField`) comes with
one counted reference that belongs to the script; `Release` gives it back.

## The functions

In registration order. `Update` is not in this table: the script host gives every script that one itself.
)md";

// A table cell: '|' would end it early, and a line break would end the row.
std::string Cell(const char* text, const char* none)
{
    // A null or empty text falls back to `none`, so a row whose arguments are "" shows "-" rather
    // than an empty cell that would look like a missing column.
    const std::string_view value = text && *text ? std::string_view(text) : std::string_view(none);
    std::string cell;
    // Example: "a|b\nc" becomes "a\|b c". A "\r\n" pair turns into two spaces, since each of its
    // characters is replaced on its own.
    for (const char c : value)
    {
        // The backslash escape keeps a '|' in a summary from splitting the cell and shifting the
        // later cells of the row into the wrong columns.
        if (c == '|')
            cell += "\\|";
        else if (c == '\n' || c == '\r')
            cell += ' ';
        else
            cell += c;
    }
    return cell;
}

// The order of a frame, with the numbers of core/FramePhases.h: what a script's ActivateObject lines up with.
std::string FrameOrder()
{
    // The numbers are read from the phase constants, so the document follows any renumbering of
    // core/FramePhases.h the next time it is written.
    const auto n = [](int32_t phase) { return std::to_string(phase); };
    // The sentence lists the phases in ascending order by hand. A phase added to
    // core/FramePhases.h does not appear here until it is written into this text.
    return "## The order of a frame\n\n"
           "Each frame the engine runs its tasks in ascending priority: the timer (" +
           n(kPhaseTimer) + "), music (" + n(kPhaseMusic) + "), input (" + n(kPhaseInput) +
           ": key actions are queued here), the script `main` (" + n(kPhaseMainScript) +
           "), interfaces and their scripts (" + n(kPhaseInterface) + "), the level's scroll (" +
           n(kPhaseLevelUpdate) + "), shots (" + n(kPhaseWeapons) +
           "), the activated objects: the player, the level's objects, their animations and scripts, and "
           "the formations (" +
           n(kPhaseObjects) + "), the level's drawing (" + n(kPhaseLevelDraw) + "), particles (" +
           n(kPhaseParticles) + ") and the renderer (" + n(kPhaseRender) +
           "). Tasks of one priority run in the order they started. An object a script activates with "
           "`ActivateObject(object, priority)` runs at that priority and its children one more each level "
           "down: " +
           n(kPhaseObjects) + " moves it with the level's own objects.\n\n";
}
} // namespace

// Appends one table row per element of `functions`, in their order, after the fixed sections.
// Example: a row {"GetScore", f, "", "num", "The score."} with a non-null function becomes "|
// `GetScore` | - | num | The score. |".
std::string FormatScriptReference(std::span<const PScriptFunction> functions)
{
    std::string text = kIntroduction;
    text += FrameOrder();
    text += kArguments;
    text += "\n| Function | Arguments | Results | What it does |\n|---|---|---|---|\n";
    // Tracks whether any row is marked ourOwn, so the explanatory note after the table is written
    // only when the tag "(our own)" actually appears in it.
    bool anyOwn = false;
    for (const PScriptFunction& row : functions)
    {
        // The backticks are added outside Cell, so a missing name shows as `?` in code style.
        std::string name = "`" + Cell(row.name, "?") + "`";
        if (row.ourOwn)
            name += " (our own)";
        anyOwn = anyOwn || row.ourOwn;
        // A row whose function pointer is null keeps its documentation and gets " Not built yet."
        // appended in the same cell. With no summary this gives "(not documented) Not built yet.".
        text += "| " + name + " | " + Cell(row.arguments, "-") + " | " + Cell(row.results, "-") + " | " +
                Cell(row.summary, "(not documented)") + (row.function ? "" : " Not built yet.") + " |\n";
    }
    // The note goes after the whole table, separated by a blank line, so it does not end the table
    // in the middle.
    if (anyOwn)
        text +=
            "\nFunctions marked (our own) are this engine's additions; the others are the functions scripts "
            "have always had.\n";
    return text;
}
