/*
 * Turns argv into a PCommandLine one option at a time, then checks the pairs of options that
 * exclude each other. The first unknown option, missing or bad value, or forbidden pair stops
 * parsing and leaves a one-line message in `error`. Parsed options reach the rest of the program
 * only through a file-local copy: SetCommandLine replaces it and GetCommandLine reads it.
 * CommandLineHelp builds the --help text around the program name.
 */
#include "app/CommandLine.h"

#include "core/Numbers.h" // Required for: ParseWholeInteger, ParseWholeDouble, ToFloat

namespace
{
// The copy GetCommandLine answers; it holds default options until SetCommandLine stores others.
PCommandLine g_commandLine;
} // namespace

bool ParseCommandLine(int argc, const char* const* argv, PCommandLine& options, std::string& error)
{
    // Reset first, so nothing from an earlier parse or from the caller's object survives, even
    // when this parse fails partway.
    options = PCommandLine{};
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // Takes the next argument as this option's value and moves `i` past it, so the loop never
        // reads a value as an option; with no argument left it fails with a message naming the
        // option.
        auto value = [&](std::string& out) -> bool
        {
            if (i + 1 >= argc)
            {
                error = "option " + arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string text;
        long long number = 0;
        // A value the option can't use: "--frames needs ..., not 'x'".
        auto refuse = [&](const char* wanted)
        {
            error = arg + " needs " + wanted + ", not '" + text + "'";
            return false;
        };
        if (arg == "--data")
        {
            if (!value(options.dataDir))
                return false;
        }
        else if (arg == "--start")
            options.start = true;
        else if (arg == "--exit")
            options.exit = true;
        else if (arg == "--headless")
            options.headless = true;
        else if (arg == "--windowed")
            options.windowed = true;
        else if (arg == "--frames")
        {
            if (!value(text))
                return false;
            // The range 0 to INT32_MAX lets the cast below keep the number exactly; a negative
            // pass count is refused.
            if (!ParseWholeInteger(text, 0, INT32_MAX, number))
                return refuse("a whole number of passes");
            options.frames = static_cast<int32_t>(number);
        }
        else if (arg == "--fixed-dt")
        {
            if (!value(text))
                return false;
            // Too small for a float is refused too: a fixed step of 0 would mean the real clock.
            double seconds = 0.0;
            // The negated comparison also refuses NaN, since every comparison with NaN is false.
            if (!ParseWholeDouble(text, seconds) || !(ToFloat(seconds) > 0.0f) || seconds > 10.0)
                return refuse("seconds greater than 0 and at most 10");
            options.fixedDelta = ToFloat(seconds);
        }
        else if (arg == "--seed")
        {
            if (!value(text))
                return false;
            // The range matches uint32_t, so the cast keeps every accepted value; `hasSeed` tells
            // an explicit "--seed 0" apart from no seed at all.
            if (!ParseWholeInteger(text, 0, UINT32_MAX, number))
                return refuse("a number from 0 to 4294967295");
            options.hasSeed = true;
            options.seed = static_cast<uint32_t>(number);
        }
        else if (arg == "--log")
        {
            if (!value(options.logPath))
                return false;
        }
        else if (arg == "--screenshot")
        {
            if (!value(text))
                return false;
            const size_t at = text.rfind('@');
            if (at == std::string::npos || at == 0 ||
                !ParseWholeInteger(text.substr(at + 1), 0, INT32_MAX, number))
                return refuse("FILE@PASS");
            // Each occurrence appends, so several screenshots are kept in command-line order.
            options.screenshots.push_back({text.substr(0, at), static_cast<int32_t>(number)});
        }
        else if (arg == "--input")
        {
            if (!value(options.inputPath))
                return false;
        }
        else if (arg == "--record")
        {
            if (!value(options.recordPath))
                return false;
        }
        else if (arg == "--audio-capture")
        {
            if (!value(options.audioCapturePath))
                return false;
        }
        else if (arg == "--verify")
            options.verify = true;
        else if (arg == "--loop")
            options.loop = true;
        else if (arg == "--watch")
            options.watch = true;
        else if (arg == "--echo-scripts")
            options.echoScripts = true;
        else if (arg == "--help" || arg == "-h")
            options.showHelp = true;
        else if (arg == "--version")
            options.showVersion = true;
        else
        {
            // Parsing stops here; arguments after an unknown one are never examined.
            error = "unknown option '" + arg + "' (see --help)";
            return false;
        }
    }
    // These checks run after the loop, so the order in which the options were given does not
    // matter.
    if (options.start && options.exit)
    {
        error = "--start and --exit exclude each other";
        return false;
    }
    // An --input given an empty file name also counts as missing here.
    if (options.verify && options.inputPath.empty())
    {
        error = "--verify needs --input FILE";
        return false;
    }
    if (options.loop && options.inputPath.empty())
    {
        error = "--loop needs --input FILE";
        return false;
    }
    // A second pass plays on from wherever the first left the game, so it can't match the recording.
    if (options.loop && options.verify)
    {
        error = "--loop and --verify exclude each other";
        return false;
    }
    // A recording replays the same data: one made while files change can't be played back.
    if (options.watch && !options.recordPath.empty())
    {
        error = "--watch and --record exclude each other (a recording must replay the same data)";
        return false;
    }
    return true;
}

// Lists the same options ParseCommandLine accepts, so an option added there needs a line here too.
std::string CommandLineHelp(const char* program)
{
    return std::string("Usage: ") + program +
           " [OPTION]...\n"
           "Korvane, a vertical-scrolling space shoot-'em-up. With no option the launcher opens first.\n"
           "\n"
           "  --data DIR            run in the game directory DIR (default: the current directory, the\n"
           "                        program's folder or the installed game data, the first holding it)\n"
           "  --start               skip the launcher and start the game\n"
           "  --exit                skip the launcher and leave at once\n"
           "  --headless            no visible window and no sound (implies --start unless --exit)\n"
           "  --windowed            a normal window of screen width x height instead of full screen\n"
           "  --frames N            close the window after N frames\n"
           "  --fixed-dt SEC        every frame lasts SEC seconds (deterministic runs)\n"
           "  --seed N              seed the game's random numbers\n"
           "  --log FILE            write the engine log to FILE ('-' for standard error)\n"
           "  --screenshot FILE@N   save what the player sees after frame N as a PNG (may repeat)\n"
           "  --record FILE         record this run's input into FILE\n"
           "  --input FILE          replay recorded input from FILE (its seed replaces --seed)\n"
           "  --verify              with --input: stop at the first frame that differs from the recording\n"
           "  --loop                with --input: start the recording again each time it ends (soak runs)\n"
           "  --audio-capture FILE  render the sound mix in step with the game clock; write it to FILE "
           "(WAV)\n"
           "  --echo-scripts        print what the scripts write on standard output (it always goes to the\n"
           "                        log: --log FILE)\n"
           "  --watch               apply changes to the game directory's loose files while the game runs,\n"
           "                        and show load and script errors on the screen (F8 hides them)\n"
           "  --version             print the version and exit\n"
           "  --help                print this help and exit\n";
}

const PCommandLine& GetCommandLine()
{
    return g_commandLine;
}

void SetCommandLine(const PCommandLine& options)
{
    // Replaces the stored object in place, so a reference from GetCommandLine taken earlier sees
    // the new options.
    g_commandLine = options;
}
