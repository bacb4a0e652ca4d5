/*
 * Converts a level file record to and from a line-based text. ParseLevelText splits the text into
 * lines and feeds each to CPLevelTextParser, whose ParseLine tokenizes it and dispatches on the
 * keyword (light, object, end, spline, segment), appending to the level; segment lines go to the
 * latest spline, and Finish checks that the last spline got segments. FormatLevelText goes the
 * other way, choosing for each record the most readable statement and, for object placements and
 * spline headers, accepting it only if parsing it back rebuilds the stored floats or header
 * exactly, with the "stored" forms as fallback. The conversions at the end negate the y and z
 * columns between a placement matrix and its file form; both directions use them.
 */
#include "tools/korvane-level/LevelText.h"

#include "core/Numbers.h"        // Required for: ParseWholeFloat, ParseWholeInteger
#include "core/Strings.h"        // Required for: AsciiLowered
#include "resources/Animation.h" // Required for: DecomposeRigidMatrix

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace
{
// Degree and radian factors: the text gives angles in degrees, the matrix functions take radians.
constexpr float kRadians = kPi / 180.0f;
constexpr float kDegrees = 180.0f / kPi;
// "at" and "matrix" refuse these names; the end marker has its own statement, and "stored" still
// carries either.
constexpr const char* kEndName = "endlevel";
constexpr const char* kPlayerName = "player";

// ---------------------------------------------------------------------------------------------------------
// Words and numbers

struct PToken
{
    std::string text;
    // Set for a double-quoted word, so a quoted first word can be refused as a keyword.
    bool quoted = false;
};

bool IsBlank(char c)
{
    // '\n' is not here because lines are split at it first; '\r' is, so text with CRLF line ends
    // parses.
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Splits a line into words at blanks; "#" outside double quotes starts a comment; a double-quoted word may
// hold blanks and "#" (it ends at the next double quote).
bool Tokenize(std::string_view line, std::vector<PToken>& tokens, std::string& why)
{
    // Example: object "big rock" at 1 2 3 # note gives the words object, big rock (quoted), at, 1,
    // 2 and 3.
    tokens.clear();
    size_t i = 0;
    while (i < line.size())
    {
        const char c = line[i];
        if (IsBlank(c))
        {
            ++i;
            continue;
        }
        if (c == '#')
            break;
        PToken token;
        if (c == '"')
        {
            // No escapes: a quoted word ends at the very next double quote, so it can never hold
            // one; "" gives an empty quoted word.
            const size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos)
            {
                why = "a double quote that is not closed";
                return false;
            }
            token.text = std::string(line.substr(i + 1, close - i - 1));
            token.quoted = true;
            i = close + 1;
            // After the closing quote must come a blank, "#" or the end of the line: "a"b is
            // refused.
            if (i < line.size() && !IsBlank(line[i]) && line[i] != '#')
            {
                why = "a closing double quote must end the word";
                return false;
            }
        }
        else
        {
            const size_t start = i;
            while (i < line.size() && !IsBlank(line[i]) && line[i] != '#')
            {
                // A double quote inside a bare word is refused rather than starting a new word.
                if (line[i] == '"')
                {
                    why = "a double quote inside a word";
                    return false;
                }
                ++i;
            }
            token.text = std::string(line.substr(start, i - start));
        }
        tokens.push_back(std::move(token));
    }
    return true;
}

// A word that is one finite number as a whole (the shared rule of the tools' text inputs).
bool ParseNumber(const std::string& text, float& value)
{
    return ParseWholeFloat(text, value);
}

bool ParseInteger(const std::string& text, int32_t& value)
{
    long long v = 0;
    // ParseWholeInteger is given the int32 limits, the range the cast below needs.
    if (!ParseWholeInteger(text, INT32_MIN, INT32_MAX, v))
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool SameBits(float a, float b)
{
    // Bitwise comparison: 0.0 and -0.0 differ and a NaN equals itself, which is what the exact
    // round-trip checks need.
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

bool SameBits(const float* a, const float* b, int n)
{
    return std::memcmp(a, b, sizeof(float) * static_cast<size_t>(n)) == 0;
}

// The shortest fixed-point text (no exponent, so no "-" for positive numbers) that reads back as the same
// float; for the numbers of a spline header, which "-" separates.
std::string FixedNumber(float value)
{
    char text[128]; // the longest, a subnormal float, takes about 60
    // Fixed format with no precision gives the shortest digits that read back: 0.001f gives
    // "0.001", 2.0f gives "2".
    const auto end = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed).ptr;
    return std::string(text, end);
}

// The shortest text that reads back as the same float, written without an exponent unless that makes it much
// longer.
std::string Number(float value)
{
    char text[32];
    // Shortest round-trip text; when it has an exponent the fixed form is used unless more than 4
    // characters longer: 1e-05 becomes 0.00001, while 1e+20 stays, its fixed form being 21 digits.
    const std::string general(text, std::to_chars(text, text + sizeof(text), value).ptr);
    if (general.find('e') == std::string::npos)
        return general;
    const std::string fixed = FixedNumber(value);
    return fixed.size() <= general.size() + 4 ? fixed : general;
}

std::string Colour(uint32_t colour)
{
    char text[16];
    // Six hex digits unless the top byte is set, then eight; ParseColour takes either.
    if (colour >> 24)
        std::snprintf(text, sizeof(text), "%08X", colour);
    else
        std::snprintf(text, sizeof(text), "%06X", colour);
    return text;
}

bool ParseColour(const std::string& text, uint32_t& colour)
{
    // At most eight hex digits, so the value fits 32 bits: "FF8000" gives 0xFF8000.
    if (text.size() != 6 && text.size() != 8)
        return false;
    uint32_t value = 0;
    for (const char c : text)
    {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    colour = value;
    return true;
}

// Whether a name or header can pass through a file and back: the file's strings end at a zero byte, and a
// line break can't be written in the text.
bool HasBadBytes(const std::string& text)
{
    // The explicit length of 3 is needed because the literal's "\0" would end it as a C string.
    return text.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos;
}

bool EndsWithRdf(const std::string& name)
{
    // Case-insensitive, so "Rock.RDF" is caught too.
    return name.size() >= 4 && AsciiLowered(name.substr(name.size() - 4)) == ".rdf";
}

// ---------------------------------------------------------------------------------------------------------
// Placements

PMatrix ComposePlacement(PVector3 position, PVector3 degrees, PVector3 scale)
{
    // Scale, then rotate, then move, in the order of the product, with the translation in row 3;
    // the three angles are yaw, pitch and roll in degrees.
    return MatrixScaling(scale.x, scale.y, scale.z) *
           MatrixRotationYawPitchRoll(degrees.x * kRadians, degrees.y * kRadians, degrees.z * kRadians) *
           MatrixTranslation(position.x, position.y, position.z);
}

// The header text of the structured form: name-count-spacing-speed-mode-phase.
std::string ComposeHeader(const PSplineHeader& h)
{
    // Example: ship, count 5, spacing 1.5, speed 2, mode 1, phase 0 gives "ship-5-1.5-2-1-0".
    // Values are never negative, so no "-" comes from a sign.
    return h.definition + "-" + std::to_string(h.count) + "-" + FixedNumber(h.spacing) + "-" +
           FixedNumber(h.speed) + "-" + std::to_string(h.orientation) + "-" + FixedNumber(h.phaseStep);
}

struct PModeName
{
    const char* word;
    int32_t mode;
};
// Words for mode numbers, used both to parse a mode and to print one.
constexpr PModeName kModeNames[] = {{"fixed", kOrientFixed},
                                    {"follow", kOrientAlongPath},
                                    {"aim", kOrientTurnFast},
                                    {"aimslow", kOrientTurnSlow}};

// ---------------------------------------------------------------------------------------------------------
// The parser: one statement a line.

class CPLevelTextParser
{
public:
    // The parser appends to `level` and keeps state across lines: where the light, the end marker
    // and the latest spline were written, for duplicate and order checks.
    explicit CPLevelTextParser(PLevelFile& level) : m_level(level) {}

    // Parses one line (its number for messages). False with `error` set.
    bool ParseLine(std::string_view line, int number, PTextLineError& error);
    // Checks what can only be checked at the end.
    bool Finish(PTextLineError& error);

private:
    // Stores the message and returns false, so a statement can end with return Fail(...).
    bool Fail(std::string message)
    {
        m_why = std::move(message);
        return false;
    }
    // Reads `count` numbers from the tokens at `first`.
    bool Numbers(size_t first, size_t count, float* out, const char* what);
    // Numbers that end the statement: also fails, with "`what` takes `takes`", when more words follow.
    bool FinalNumbers(size_t first, size_t count, float* out, const char* what, const char* takes);
    bool CheckSplineDone(PTextLineError& error);

    bool Light();
    bool Object();
    bool End();
    bool Spline();
    bool Segment();

    PLevelFile& m_level;
    // The words of the current line, refilled by Tokenize on each ParseLine.
    std::vector<PToken> m_w;
    std::string m_why;
    int m_line = 0;
    int m_lightLine = 0;
    int m_endLine = 0;
    int m_splineLine = 0; // the line of the spline that segments go to; 0 before the first
};

bool CPLevelTextParser::Numbers(size_t first, size_t count, float* out, const char* what)
{
    // Example: "at 1 2" asks for three numbers from word 3 and gets "\"at\" needs 3 numbers".
    if (first + count > m_w.size())
        return Fail(std::string("\"") + what + "\" needs " + std::to_string(count) + " numbers");
    for (size_t i = 0; i < count; ++i)
        if (!ParseNumber(m_w[first + i].text, out[i]))
            return Fail("\"" + m_w[first + i].text + "\" is not a number");
    return true;
}

bool CPLevelTextParser::FinalNumbers(size_t first, size_t count, float* out, const char* what,
                                     const char* takes)
{
    if (!Numbers(first, count, out, what))
        return false;
    // Any word after the numbers makes the statement wrong, with a message naming what it takes.
    if (m_w.size() != first + count)
        return Fail(std::string("\"") + what + "\" takes " + takes);
    return true;
}

bool CPLevelTextParser::ParseLine(std::string_view line, int number, PTextLineError& error)
{
    // Recorded first so the statement methods can note the line of a light, end or spline.
    m_line = number;
    std::string why;
    bool ok = true;
    // A blank or comment-only line succeeds and adds nothing.
    if (!Tokenize(line, m_w, why))
        ok = Fail(why);
    else if (m_w.empty())
        return true;
    else
    {
        const std::string& keyword = m_w[0].text;
        if (m_w[0].quoted)
            ok = Fail("a statement starts with its keyword, not a quoted word");
        else if (keyword == "light")
            ok = Light();
        else if (keyword == "object")
            ok = Object();
        else if (keyword == "end")
            ok = End();
        else if (keyword == "spline")
        {
            // A new spline first checks that the previous one got segments; that failure is
            // reported on the previous spline's line and sets `error` itself, so it returns here.
            ok = CheckSplineDone(error);
            if (!ok)
                return false;
            ok = Spline();
        }
        else if (keyword == "segment")
            ok = Segment();
        else
            ok = Fail("unknown statement \"" + keyword + "\" (light, object, end, spline or segment)");
    }
    // Every other failure is reported on the current line.
    if (!ok)
    {
        error.line = number;
        error.message = m_why;
    }
    return ok;
}

bool CPLevelTextParser::CheckSplineDone(PTextLineError& error)
{
    // m_splineLine becomes nonzero only after a spline is pushed, so splines.back() exists here.
    if (m_splineLine && m_level.splines.back().segments.empty())
    {
        error.line = m_splineLine;
        error.message = "the spline has no \"segment\" lines";
        return false;
    }
    return true;
}

bool CPLevelTextParser::Finish(PTextLineError& error)
{
    return CheckSplineDone(error);
}

bool CPLevelTextParser::Light()
{
    // Only one light statement; a second one names the line of the first.
    if (m_lightLine)
        return Fail("a second light (the first is on line " + std::to_string(m_lightLine) + ")");
    uint32_t colour = 0;
    if (m_w.size() < 3 || !ParseColour(m_w[1].text, colour))
        return Fail("\"light\" needs a colour RRGGBB in hex, then \"direction X Y Z\" or \"stored\" and 12 "
                    "numbers");
    PLevelLight light;
    light.colour = colour;
    const std::string& form = m_w[2].text;
    if (form == "direction")
    {
        float d[3];
        if (!FinalNumbers(3, 3, d, "direction", "three numbers"))
            return false;
        // A zero direction is refused.
        if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f)
            return Fail("the light's direction is zero");
        StoreLightDirection({d[0], d[1], d[2]}, light.transform);
    }
    else if (form == "stored")
    {
        if (!FinalNumbers(3, 12, light.transform, "stored", "twelve numbers"))
            return false;
    }
    else
        return Fail("unknown light part \"" + form + "\" (direction or stored)");
    m_level.hasLight = true;
    // The text holds one light, so the count is 1.
    m_level.lightCount = 1;
    m_level.light = light;
    m_lightLine = m_line;
    return true;
}

bool CPLevelTextParser::Object()
{
    if (m_w.size() < 3)
        return Fail("\"object\" needs a definition name and a placement (at, matrix or stored)");
    PLevelObject object;
    object.name = m_w[1].text;
    if (HasBadBytes(object.name))
        return Fail("a definition name can't hold a zero byte or a line break");
    const std::string& form = m_w[2].text;
    // "stored" takes any name, including empty, end, player and names ending in .rdf; the checks
    // below apply only to "at" and "matrix".
    if (form == "stored")
    {
        if (!FinalNumbers(3, 12, object.transform, "stored", "twelve numbers"))
            return false;
        m_level.objects.push_back(std::move(object));
        return true;
    }

    if (object.name.empty())
        return Fail("an object needs a definition name");
    if (EndsWithRdf(object.name))
        return Fail("write the definition name without \".rdf\" (the game adds it)");
    if (object.name == kEndName)
        return Fail("the end marker is written \"end Y\"");
    if (object.name == kPlayerName)
        return Fail("the player's ship is not placed by the level (the game ignores a \"player\" object)");

    if (form == "matrix")
    {
        float v[12];
        if (!FinalNumbers(3, 12, v, "matrix", "twelve numbers"))
            return false;
        PMatrix placement;
        // The twelve numbers fill rows 0 to 3, three columns each: the third is m[0][2] and the
        // tenth m[3][0], the x position.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                placement.m[r][c] = v[r * 3 + c];
        StoreObjectPlacement(placement, object.transform);
        m_level.objects.push_back(std::move(object));
        return true;
    }
    if (form != "at")
        return Fail("unknown object placement \"" + form + "\" (at, matrix or stored)");

    float position[3];
    if (!Numbers(3, 3, position, "at"))
        return false;
    PVector3 degrees;
    PVector3 scale{1.0f, 1.0f, 1.0f};
    bool haveAngles = false;
    bool haveScale = false;
    // After the position (words 3 to 5), "ypr" and "scale" may follow in either order, each once.
    for (size_t i = 6; i < m_w.size();)
    {
        const std::string& part = m_w[i].text;
        if (part == "ypr")
        {
            if (haveAngles)
                return Fail("\"ypr\" is given twice");
            float v[3];
            if (!Numbers(i + 1, 3, v, "ypr"))
                return false;
            degrees = {v[0], v[1], v[2]};
            haveAngles = true;
            i += 4;
        }
        else if (part == "scale")
        {
            if (haveScale)
                return Fail("\"scale\" is given twice");
            size_t n = 0;
            float v[3];
            // Takes up to three numbers greedily: "scale 2 ypr 0 90 0" reads one, "scale 1 2"
            // reads two and is refused.
            while (n < 3 && i + 1 + n < m_w.size() && ParseNumber(m_w[i + 1 + n].text, v[n]))
                ++n;
            if (n == 1)
                scale = {v[0], v[0], v[0]};
            else if (n == 3)
                scale = {v[0], v[1], v[2]};
            else
                return Fail("\"scale\" takes one number or three");
            // Zero in any axis is refused; negative scales are accepted.
            if (scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f)
                return Fail("a scale of 0 flattens the object");
            haveScale = true;
            i += 1 + n;
        }
        else
            return Fail("unknown object part \"" + part + "\" (ypr or scale after the position)");
    }
    const PMatrix placement = ComposePlacement({position[0], position[1], position[2]}, degrees, scale);
    StoreObjectPlacement(placement, object.transform);
    // Large values can overflow to infinity when composed; such a placement is refused.
    if (!AllFinite(object.transform, 12))
        return Fail("the placement is too large to store");
    m_level.objects.push_back(std::move(object));
    return true;
}

bool CPLevelTextParser::End()
{
    if (m_endLine)
        return Fail("a second end marker (the first is on line " + std::to_string(m_endLine) + ")");
    float y = 0.0f;
    if (!FinalNumbers(1, 1, &y, "end", "one number, the marker's Y"))
        return false;
    PLevelObject marker;
    marker.name = kEndName;
    // The marker is an identity transform with y in slot 7.
    StoreEndMarker(y, marker.transform);
    m_level.objects.push_back(std::move(marker));
    m_endLine = m_line;
    return true;
}

bool CPLevelTextParser::Spline()
{
    PSplineRecord spline;
    size_t i = 0;
    // The stored form is only "spline stored HEADER" with at most "loop" after; "spline stored
    // count 3 ..." is the structured form with the definition name "stored".
    const bool stored =
        m_w.size() >= 3 && m_w[1].text == "stored" && (m_w.size() == 3 || m_w[3].text == "loop");
    if (stored)
    {
        spline.header = m_w[2].text;
        if (HasBadBytes(spline.header))
            return Fail("a spline header can't hold a zero byte or a line break");
        i = 3;
    }
    else
    {
        if (m_w.size() < 2)
            return Fail("\"spline\" needs a definition name, then count, spacing, speed, mode and phase");
        PSplineHeader h;
        h.definition = m_w[1].text;
        if (h.definition.empty())
            return Fail("a spline needs the definition name of its clones");
        if (EndsWithRdf(h.definition))
            return Fail("write the definition name without \".rdf\" (the game adds it)");
        // "-" separates the header's fields, so the name can't hold one.
        for (const char c : h.definition)
            if (c == '-' || IsBlank(c) || c == '\0')
                return Fail("a spline's definition name can't hold \"-\", blanks or zero bytes (\"-\" "
                            "separates the header)");
        bool seen[5] = {};
        const char* const parts[5] = {"count", "spacing", "speed", "mode", "phase"};
        // Reads keyword-value pairs until "loop" or the end of the line; `i` is left at "loop" if
        // there is one.
        for (i = 2; i < m_w.size() && m_w[i].text != "loop"; i += 2)
        {
            int which = -1;
            for (int k = 0; k < 5; ++k)
                if (m_w[i].text == parts[k])
                    which = k;
            if (which < 0)
                return Fail("unknown spline part \"" + m_w[i].text +
                            "\" (count, spacing, speed, mode, phase or loop)");
            if (seen[which])
                return Fail(std::string("\"") + parts[which] + "\" is given twice");
            seen[which] = true;
            if (i + 1 >= m_w.size())
                return Fail(std::string("\"") + parts[which] + "\" needs a value");
            const std::string& value = m_w[i + 1].text;
            // Count and mode are whole numbers; the mode also takes the words of kModeNames.
            if (which == 0 || which == 3)
            {
                int32_t n = 0;
                bool named = false;
                if (which == 3)
                    for (const PModeName& mode : kModeNames)
                        if (value == mode.word)
                        {
                            n = mode.mode;
                            named = true;
                        }
                if (!named && (!ParseInteger(value, n) || n < 0))
                    return Fail(which == 0
                                    ? "the clone count must be a whole number, 0 or more"
                                    : "the mode must be follow, aim, aimslow, fixed or a whole number, 0 or "
                                      "more");
                (which == 0 ? h.count : h.orientation) = n;
            }
            else
            {
                float v = 0.0f;
                // signbit also refuses -0, which FixedNumber would print as "-0", adding a
                // separator.
                if (!ParseNumber(value, v) || std::signbit(v))
                    return Fail("\"" + value +
                                "\" is not a number of 0 or more (\"-\" separates the header)");
                (which == 1 ? h.spacing : which == 2 ? h.speed : h.phaseStep) = v;
            }
        }
        // All five parts are required.
        for (int k = 0; k < 5; ++k)
            if (!seen[k])
                return Fail(std::string("the spline needs its \"") + parts[k] + "\"");
        spline.header = ComposeHeader(h);
    }
    // "loop" alone gives 1, "loop 3" gives 3, "loop 0" gives 0.
    if (i < m_w.size())
    {
        // "loop" with an optional flag value; the game loops on anything but 0.
        spline.loop = 1;
        if (i + 1 < m_w.size() && !ParseInteger(m_w[i + 1].text, spline.loop))
            return Fail("\"loop\" takes nothing or a whole number, and ends the line");
        if (i + 2 < m_w.size())
            return Fail("\"loop\" ends the line");
    }
    m_level.splines.push_back(std::move(spline));
    m_splineLine = m_line;
    return true;
}

bool CPLevelTextParser::Segment()
{
    if (!m_splineLine)
        return Fail("\"segment\" before the first \"spline\"");
    // The words after the keyword: 12 means four X Y Z points, 8 four X Y points with Z 0, point k
    // then being v[2k], v[2k+1].
    const size_t n = m_w.size() - 1;
    if (n != 12 && n != 8)
        return Fail("\"segment\" takes four points: start, first control, second control and end, each X Y Z "
                    "(12 numbers) or X Y (8 numbers, Z 0)");
    float v[12];
    if (!Numbers(1, n, v, "segment"))
        return false;
    PVector3 p[4];
    const size_t stride = n / 4;
    for (size_t k = 0; k < 4; ++k)
        p[k] = {v[k * stride], v[k * stride + 1], stride == 3 ? v[k * stride + 2] : 0.0f};
    PSplineSegmentRecord segment;
    segment.start = StoreSplinePoint(p[0]);
    segment.control1 = StoreSplinePoint(p[1]);
    segment.control2 = StoreSplinePoint(p[2]);
    segment.end = StoreSplinePoint(p[3]);
    m_level.splines.back().segments.push_back(segment);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Printing

// Parses one statement into a fresh level, for checking that a printed statement builds the record again.
bool ParseStatement(const std::string& line, PLevelFile& level)
{
    // A fresh parser on a one-line text; the error is dropped because only success matters to the
    // checks.
    CPLevelTextParser parser(level);
    PTextLineError ignored;
    return parser.ParseLine(line, 1, ignored);
}

// A name as a word of the text, quoted when it must be; nothing when the text can't hold it.
std::optional<std::string> Word(const std::string& name)
{
    // A name with a double quote can't be written, since a quoted word ends at the next one; an
    // empty name is quoted so it stays a word.
    if (HasBadBytes(name) || name.find('"') != std::string::npos)
        return std::nullopt;
    bool plain = !name.empty();
    for (const char c : name)
        if (IsBlank(c) || c == '#')
            plain = false;
    return plain ? name : "\"" + name + "\"";
}

std::string Numbers(const float* v, int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += " " + Number(v[i]);
    return text;
}

std::string Vector(PVector3 v)
{
    return Number(v.x) + " " + Number(v.y) + " " + Number(v.z);
}

// Rounded to `decimals` places (a float again); all places when decimals < 0.
float Rounded(float value, int decimals)
{
    if (decimals < 0)
        return value;
    const double scale = std::pow(10.0, decimals);
    // Computed in double; a result of -0 becomes +0 so "-0" is never printed: -0.001 at 2 places
    // gives 0.
    const float rounded = static_cast<float>(std::round(static_cast<double>(value) * scale) / scale);
    return rounded == 0.0f ? 0.0f : rounded;
}

// "at X Y Z [ypr ...] [scale ...]" when some rounding of the angles and scales builds the stored transform
// bit for bit.
std::optional<std::string> PlacementText(const std::string& word, const float stored[12])
{
    // The scale of each axis is the length of the first three rows; dividing it out leaves the
    // rotation, which is decomposed to angles with a tolerance of 1e-3. A row of zero or NaN
    // length, or a rotation the decomposition refuses, leaves no "at" form.
    const PMatrix p = ObjectPlacementOf(stored);
    PVector3 scale;
    PMatrix rotation;
    float* s[3] = {&scale.x, &scale.y, &scale.z};
    for (int r = 0; r < 3; ++r)
    {
        const PVector3 row{p.m[r][0], p.m[r][1], p.m[r][2]};
        *s[r] = Length(row);
        if (!(*s[r] > 0.0f))
            return std::nullopt;
        rotation.m[r][0] = row.x / *s[r];
        rotation.m[r][1] = row.y / *s[r];
        rotation.m[r][2] = row.z / *s[r];
    }
    PVector3 ignored;
    PVector3 angles;
    if (!DecomposeRigidMatrix(rotation, ignored, angles, 1e-3f))
        return std::nullopt;
    const PVector3 position{p.m[3][0], p.m[3][1], p.m[3][2]};
    // Yaw and roll come back in -180 ... 180 degrees; the text may have said them as 0 ... 360.
    const PVector3 turned{angles.x * kDegrees, angles.y * kDegrees, angles.z * kDegrees};
    const float wrappedYaw = turned.x < 0.0f ? turned.x + 360.0f : turned.x;
    const float wrappedRoll = turned.z < 0.0f ? turned.z + 360.0f : turned.z;
    const PVector3 readings[4] = {turned,
                                  {wrappedYaw, turned.y, turned.z},
                                  {turned.x, turned.y, wrappedRoll},
                                  {wrappedYaw, turned.y, wrappedRoll}};
    // Tries 0 to 6 decimal places, then no rounding, and returns the first text that parses back
    // to the same 12 stored floats bit for bit; a placement written as "ypr 90 0 0" thus prints as
    // 90, not as its nearest float's digits.
    for (int decimals = 0; decimals <= 7; ++decimals)
    {
        const int places = decimals == 7 ? -1 : decimals;
        const PVector3 size{Rounded(scale.x, places), Rounded(scale.y, places), Rounded(scale.z, places)};
        for (const PVector3& reading : readings)
        {
            const PVector3 degrees{Rounded(reading.x, places), Rounded(reading.y, places),
                                   Rounded(reading.z, places)};
            std::string text = "object " + word + " at " + Vector(position);
            // Zero angles are left out; an equal scale on all axes is written once, and a scale of
            // 1 not at all.
            if (!(degrees == PVector3{}))
                text += " ypr " + Vector(degrees);
            if (size.x == size.y && size.y == size.z)
            {
                if (size.x != 1.0f)
                    text += " scale " + Number(size.x);
            }
            else
                text += " scale " + Vector(size);
            PLevelFile rebuilt;
            if (ParseStatement(text, rebuilt) && rebuilt.objects.size() == 1 &&
                SameBits(rebuilt.objects[0].transform, stored, 12))
                return text;
        }
    }
    return std::nullopt;
}

std::string MatrixText(const std::string& word, const float stored[12])
{
    const PMatrix p = ObjectPlacementOf(stored);
    std::string text = "object " + word + " matrix";
    for (int r = 0; r < 4; ++r)
    {
        // Two spaces between rows, one after "matrix".
        text += r == 0 ? " " : "  ";
        text += Vector({p.m[r][0], p.m[r][1], p.m[r][2]});
    }
    return text;
}

std::string PointsText(const PSplineSegmentRecord& segment)
{
    const PVector3 points[4] = {SplinePointOf(segment.start), SplinePointOf(segment.control1),
                                SplinePointOf(segment.control2), SplinePointOf(segment.end)};
    bool flat = true;
    // Flat only when every z is +0 exactly; a -0 z keeps the 12-number form so its sign survives.
    for (const PVector3& p : points)
        flat = flat && SameBits(p.z, 0.0f);
    std::string text = "segment";
    for (const PVector3& p : points)
        text += (&p == points ? " " : "  ") + (flat ? Number(p.x) + " " + Number(p.y) : Vector(p));
    return text;
}

// The structured form of a spline header when composing it again gives the same text.
std::optional<std::string> StructuredHeader(const std::string& header)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;)
    {
        const size_t dash = header.find('-', start);
        // Splits at every "-": "ship-5-1.5-2-1-0" gives six fields; a "-" in the name or a
        // negative number gives another count and the stored form.
        fields.push_back(header.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
        if (dash == std::string::npos)
            break;
        start = dash + 1;
    }
    if (fields.size() != 6)
        return std::nullopt;
    const std::optional<std::string> name = Word(fields[0]);
    if (!name)
        return std::nullopt;
    std::string mode = fields[4];
    int32_t modeNumber = 0;
    // A mode number listed in kModeNames is printed as its word.
    if (ParseInteger(mode, modeNumber))
        for (const PModeName& named : kModeNames)
            if (named.mode == modeNumber)
                mode = named.word;
    const std::string text = "spline " + *name + " count " + fields[1] + " spacing " + fields[2] + " speed " +
                             fields[3] + " mode " + mode + " phase " + fields[5];
    PLevelFile rebuilt;
    // Accepted only when parsing composes the same header text: a field written "1.50" fails,
    // since ComposeHeader writes "1.5", and the stored form is used.
    if (ParseStatement(text, rebuilt) && rebuilt.splines.size() == 1 && rebuilt.splines[0].header == header)
        return text;
    return std::nullopt;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Conversions

void StoreObjectPlacement(const PMatrix& placement, float stored[12])
{
    PMatrix m = placement;
    for (int r = 0; r < 4; ++r)
    {
        // Each row's y and z components are negated; ObjectPlacementOf applies the same negation
        // to undo it.
        m.m[r][1] = -m.m[r][1];
        m.m[r][2] = -m.m[r][2];
    }
    MatrixToFileColumns(m, stored);
}

PMatrix ObjectPlacementOf(const float stored[12])
{
    PMatrix m = MatrixFromFileColumns(stored);
    for (int r = 0; r < 4; ++r)
    {
        m.m[r][1] = -m.m[r][1];
        m.m[r][2] = -m.m[r][2];
    }
    return m;
}

void StoreLightDirection(PVector3 direction, float stored[12])
{
    // The other slots keep the identity's values; the direction goes into M31, M32, M33 with y and
    // z negated, as for placements.
    MatrixToFileColumns(PMatrix{}, stored);
    // File order: M11 M21 M31 M41, M12 M22 M32 M42, M13 M23 M33 M43.
    stored[2] = direction.x;
    stored[6] = -direction.y;
    stored[10] = -direction.z;
}

PVector3 LightDirectionOf(const float stored[12])
{
    return {stored[2], -stored[6], -stored[10]};
}

void StoreEndMarker(float y, float stored[12])
{
    MatrixToFileColumns(PMatrix{}, stored);
    // Slot 7 is M42, the y position, which the preview reads back as the marker's y.
    stored[7] = y;
}

// ---------------------------------------------------------------------------------------------------------

bool ParseLevelText(std::string_view text, PLevelFile& level, PTextLineError& error)
{
    // The level is cleared first, so afterwards it holds only this text's statements.
    level = PLevelFile{};
    // A leading UTF-8 byte order mark is skipped.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    CPLevelTextParser parser(level);
    int number = 0;
    size_t start = 0;
    while (start < text.size())
    {
        // A last line without '\n' is still parsed; a final '\n' adds no empty line.
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (!parser.ParseLine(text.substr(start, end - start), ++number, error))
            return false;
        start = end + 1;
    }
    // Catches a last spline without segments, which no later "spline" line would check.
    return parser.Finish(error);
}

bool FormatLevelText(const PLevelFile& level, std::string& out)
{
    bool whole = true;
    // Writes a comment, so the output still parses, and marks the result as incomplete.
    auto problem = [&](const std::string& what)
    {
        out += "# LEFT OUT: " + what + "\n";
        whole = false;
    };

    out += "# level: " + std::to_string(level.objects.size()) + " object records, " +
           std::to_string(level.splines.size()) + " splines\n";
    if (level.hasLight)
    {
        const float* t = level.light.transform;
        float direction[12];
        StoreLightDirection(LightDirectionOf(t), direction);
        // The direction form is used only when rebuilding from the direction gives the same bits
        // and the direction is not zero, which the parser refuses; otherwise all twelve numbers
        // are written.
        if (!AllFinite(t, 12))
            problem("the light, whose transform holds a number that is not finite");
        else if (SameBits(direction, t, 12) && !(LightDirectionOf(t) == PVector3{}))
            out += "light " + Colour(level.light.colour) + " direction " + Vector(LightDirectionOf(t)) + "\n";
        else
            out += "light " + Colour(level.light.colour) + " stored" + Numbers(t, 12) + "\n";
        // Only a comment: the text holds one light.
        if (level.lightCount > 1)
            out += "# the file holds " + std::to_string(level.lightCount) +
                   " light records; the game uses the first and skips the others\n";
    }

    bool endWritten = false;
    for (size_t i = 0; i < level.objects.size(); ++i)
    {
        const PLevelObject& object = level.objects[i];
        const float* t = object.transform;
        const std::optional<std::string> word = Word(object.name);
        if (!word || !AllFinite(t, 12))
        {
            problem("object record " + std::to_string(i + 1) +
                    (word ? ", whose transform holds a number that is not finite"
                          : ", whose name holds a double quote or a line break"));
            continue;
        }
        // These names are refused by "at" and "matrix", so they go out in the stored form.
        const bool special = object.name == kEndName || object.name == kPlayerName || object.name.empty() ||
                             EndsWithRdf(object.name);
        // Only the first end record, and only when its transform is exactly what StoreEndMarker
        // writes, becomes "end Y", since the parser takes one end statement.
        if (object.name == kEndName && !endWritten)
        {
            float marker[12];
            StoreEndMarker(t[7], marker);
            if (SameBits(marker, t, 12))
            {
                out += "end " + Number(t[7]) + "\n";
                endWritten = true;
                continue;
            }
        }
        if (special)
        {
            out += "object " + *word + " stored" + Numbers(t, 12) + "\n";
            continue;
        }
        const std::optional<std::string> placement = PlacementText(*word, t);
        // With no "at" text that rebuilds the bits, the twelve numbers go out as a matrix.
        out += (placement ? *placement : MatrixText(*word, t)) + "\n";
    }

    for (size_t i = 0; i < level.splines.size(); ++i)
    {
        const PSplineRecord& spline = level.splines[i];
        bool finite = true;
        for (const PSplineSegmentRecord& s : spline.segments)
            finite = finite && AllFinite(&s.start.x, 3) && AllFinite(&s.end.x, 3) &&
                     AllFinite(&s.control1.x, 3) && AllFinite(&s.control2.x, 3);
        if (!finite || HasBadBytes(spline.header) || spline.header.find('"') != std::string::npos)
        {
            problem("spline " + std::to_string(i + 1) +
                    (finite ? ", whose header holds a double quote or a line break"
                            : ", whose points hold a number that is not finite"));
            continue;
        }
        std::string line = "spline ";
        const std::optional<std::string> structured = StructuredHeader(spline.header);
        // substr(7) drops the "spline " the structured text starts with; a stored header is always
        // quoted so blanks and "#" survive.
        line += structured ? structured->substr(7) : "stored \"" + spline.header + "\"";
        // 1 prints as bare "loop", any other nonzero with its value, 0 as nothing.
        if (spline.loop == 1)
            line += " loop";
        else if (spline.loop != 0)
            line += " loop " + std::to_string(spline.loop);
        out += line + "\n";
        // The line is written, but a spline without segments would not parse back, so the result
        // is marked incomplete.
        if (spline.segments.empty())
            problem("spline " + std::to_string(i + 1) + " has no segments, which the text can't say");
        for (const PSplineSegmentRecord& segment : spline.segments)
            out += "    " + PointsText(segment) + "\n";
    }
    return whole;
}
