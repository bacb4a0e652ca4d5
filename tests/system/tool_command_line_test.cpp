// The content tools' command lines as a modder mistypes them: each misuse answers status 2 and prints, on
// standard error, the tool's one line about it (when it has one) and then its usage; help goes to standard
// output with status 0, wherever it is asked for.

#include "tests/system/SystemTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace systemtest;

namespace
{
// Each case runs one tool with a bad argument list and expects status 2, empty standard output,
// and standard error starting with "TOOL: why" and then "usage: TOOL".
TEST(ToolCommandLine, MisuseNamesWhatIsWrongBeforeTheUsage)
{
    const struct
    {
        const char* tool;
        std::vector<std::string> args;
        const char* why; // the line before the usage; "" for none
    } cases[] = {
        {"korvane-anim", {}, "no command"},
        {"korvane-anim", {"frobnicate"}, "bad command line"},
        {"korvane-anim", {"build", "in.txt"}, "bad command line"},
        {"korvane-anim", {"dump", "a", "b"}, "bad command line"},
        {"korvane-level", {}, "no command"},
        {"korvane-level", {"dump"}, "bad command line"},
        {"korvane-sfx", {"frobnicate", "a", "b"}, "bad command line"},
        {"korvane-sfx", {"build", "a", "b", "c"}, "bad command line"},
        {"korvane-font", {}, "no command"},
        {"korvane-font", {"frobnicate"}, "unknown command frobnicate"},
        {"korvane-font", {"dump"}, "dump takes one FILE.fnt"},
        {"korvane-font", {"build"}, "build needs OUTPUT.fnt"},
        {"korvane-mesh", {}, "no command"},
        {"korvane-mesh", {"Build"}, "unknown command Build"},
        {"korvane-mesh", {"build", "in.obj"}, "build needs INPUT.obj and OUTPUT"},
        {"korvane-mesh", {"dump"}, "dump needs a FILE"},
        {"korvane-pack", {}, ""},
        {"korvane-pack", {"unpack", "a", "b"}, ""},
        {"korvane-pack", {"list"}, ""},
        {"korvane-pack", {"extract", "a"}, ""},
    };
    for (const auto& c : cases)
    {
        // The tool and its arguments joined by spaces label each case's failures, e.g.
        // "korvane-anim dump a b".
        std::string line = c.tool;
        for (const std::string& arg : c.args)
            line += " " + arg;
        SCOPED_TRACE(line);
        const PRunResult run = RunProgram(Binary(c.tool), c.args);
        EXPECT_EQ(run.status, 2);
        // An empty why gives an empty prefix, so the usage check starts at offset 0; otherwise
        // korvane-mesh with "dump needs a FILE" expects "korvane-mesh: dump needs a FILE\n" first.
        const std::string why = *c.why ? std::string(c.tool) + ": " + c.why + "\n" : "";
        EXPECT_EQ(run.err.substr(0, why.size()), why) << run.err;
        // Only 7 + tool-name characters are compared ("usage: " is 7, so 19 for korvane-mesh),
        // leaving the rest of the usage text free to change.
        EXPECT_EQ(run.err.substr(why.size(), 7 + std::string(c.tool).size()), "usage: " + std::string(c.tool))
            << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(ToolCommandLine, HelpAnywherePrintsTheUsage)
{
    // Each tool is asked for help four ways: -h or --help alone, and after a real or unknown
    // command.
    for (const char* tool :
         {"korvane-anim", "korvane-level", "korvane-sfx", "korvane-font", "korvane-mesh", "korvane-pack"})
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--help"}, {"-h"}, {"dump", "--help"}, {"frobnicate", "-h"}})
        {
            // args.back() is always the help flag, so the trace omits the command before it.
            SCOPED_TRACE(std::string(tool) + " " + args.back());
            const PRunResult run = RunProgram(Binary(tool), args);
            EXPECT_EQ(run.status, 0);
            // The same prefix check as for misuse, but on standard output, with standard error
            // empty.
            EXPECT_EQ(run.out.substr(0, 7 + std::string(tool).size()), "usage: " + std::string(tool));
            EXPECT_EQ(run.err, "");
        }
}
} // namespace
