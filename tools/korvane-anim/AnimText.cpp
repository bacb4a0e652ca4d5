/*
 * Converts animation files between their text form and PAnimationFile. ParseAnimationText feeds
 * each statement from ForEachStatement to one handler: "track" opens a new track and "key" appends
 * to the last one. Each key's transform is a 4 x 3 matrix, stored in the file's column layout. It
 * comes either from twelve "matrix" numbers or from a yaw-pitch-roll rotation times a translation,
 * with angles in degrees in the text and radians in the matrix. PrintAnimationText writes the same
 * statements back, splitting each matrix into position and angles when DecomposeRigidMatrix
 * succeeds and printing the raw matrix otherwise.
 */
#include "AnimText.h"

#include "tools/common/TextParse.h"

#include "core/Numbers.h" // Required for: ParseWholeFloat
#include "core/Strings.h" // Required for: AsciiLowered

#include <set>
#include <vector>

namespace
{
// Degrees to radians: 90 * kRadians is about 1.5708.
constexpr float kRadians = kPi / 180.0f;
constexpr float kDegrees = 180.0f / kPi;
} // namespace

bool ParseAnimationText(const std::string& text, PAnimationFile& file, PTextLineError& error)
{
    // Clears any tracks from an earlier use of `file`. On failure, `file` keeps what was parsed
    // before the bad line.
    file = PAnimationFile();
    // Holds lowered names, so "Door" and "door" count as the same track.
    std::set<std::string> names;
    // Line of the last "track" statement, so a short-track error points at where that track began
    // rather than at the end of the text.
    int trackLine = 0;
    auto checkTrack = [&]()
    {
        // Checks only the last track. It runs before each new track opens and once after the text
        // ends, so every track is checked once. With no tracks it passes, and "no track" is
        // reported separately.
        if (!file.tracks.empty() && file.tracks.back().keys.size() < 3)
            return FailAtLine(error, trackLine,
                              "track \"" + file.tracks.back().name +
                                  "\" has fewer than three keys (a track plays from its first key to its "
                                  "last-but-one; the last key only ends the motion)");
        return true;
    };

    // Handles one statement split into words; it reads w[0] without a size check.
    auto statement = [&](const std::vector<std::string>& w, int lineNumber)
    {
        if (w[0] == "track")
        {
            if (w.size() != 2)
                return FailAtLine(error, lineNumber, "\"track\" needs one name (no spaces)");
            if (!checkTrack())
                return false;
            const std::string name = AsciiLowered(w[1]);
            // insert answers false in .second when the lowered name is already present.
            if (!names.insert(name).second)
                return FailAtLine(error, lineNumber, "track \"" + name + "\" is named twice");
            file.tracks.push_back({name, {}});
            trackLine = lineNumber;
        }
        else if (w[0] == "key")
        {
            if (file.tracks.empty())
                return FailAtLine(error, lineNumber, "\"key\" before the first \"track\"");
            PAnimationKey key;
            // A duration of 0 is accepted; a negative one or a missing one is not.
            if (w.size() < 2 || !ParseWholeFloat(w[1], key.duration) || key.duration < 0.0f)
                return FailAtLine(error, lineNumber, "\"key\" needs a duration in seconds (0 or more)");
            PVector3 position;
            PVector3 angles;
            bool haveMatrix = false;
            bool haveRigid = false;
            PMatrix m;
            for (size_t i = 2; i < w.size();)
            {
                const std::string& part = w[i];
                // How many numbers must follow the part word; 0 marks an unknown word.
                const size_t count = part == "matrix" ? 12 : (part == "pos" || part == "ypr") ? 3 : 0;
                if (count == 0)
                    return FailAtLine(error, lineNumber,
                                      "unknown key part \"" + part + "\" (pos, ypr or matrix)");
                // Example: "key 1 pos 1 2 3" has six words, and at i = 2 the check is 2 + 3 = 5 <
                // 6, so it passes. With only two numbers there are five words, 5 >= 5, and it
                // fails.
                if (i + count >= w.size())
                    return FailAtLine(error, lineNumber,
                                      "\"" + part + "\" needs " + std::to_string(count) + " numbers");
                float values[12];
                for (size_t j = 0; j < count; ++j)
                    if (!ParseWholeFloat(w[i + 1 + j], values[j]))
                        return FailAtLine(error, lineNumber, "\"" + w[i + 1 + j] + "\" is not a number");
                if (part == "matrix")
                {
                    // values[0..8] fill rows 0 to 2 and values[9..11] fill row 3, matching the
                    // usage order R00 … R22 TX TY TZ.
                    for (int r = 0; r < 4; ++r)
                        for (int c = 0; c < 3; ++c)
                            m.m[r][c] = values[r * 3 + c];
                    haveMatrix = true;
                }
                else if (part == "pos")
                {
                    // A later "pos" (or "ypr") in the same key overwrites an earlier one.
                    position = {values[0], values[1], values[2]};
                    haveRigid = true;
                }
                else
                {
                    angles = {values[0], values[1], values[2]};
                    haveRigid = true;
                }
                // Skips the part word and its numbers.
                i += 1 + count;
            }
            if (haveMatrix && haveRigid)
                return FailAtLine(error, lineNumber,
                                  "a key takes either \"matrix\" or \"pos\" and \"ypr\", not both");
            // x, y and z of the angles are yaw, pitch and roll in degrees. A key with neither pos
            // nor ypr uses the default-constructed vectors.
            if (!haveMatrix)
                m = MatrixRotationYawPitchRoll(angles.x * kRadians, angles.y * kRadians,
                                               angles.z * kRadians) *
                    MatrixTranslation(position.x, position.y, position.z);
            MatrixToFileColumns(m, key.values);
            file.tracks.back().keys.push_back(key);
        }
        else
            return FailAtLine(error, lineNumber, "unknown statement \"" + w[0] + "\" (track or key)");
        return true;
    };
    int lastLine = 0;
    // The final checkTrack covers the last track, which no later "track" statement checks.
    if (!ForEachStatement(text, statement, lastLine) || !checkTrack())
        return false;
    // Text with no statements at all, such as only comments, ends up here and is reported at
    // lastLine.
    if (file.tracks.empty())
        return FailAtLine(error, lastLine, "no track");
    return true;
}

void PrintAnimationText(const PAnimationFile& file, std::FILE* out)
{
    std::fprintf(out, "# %zu tracks\n", file.tracks.size());
    for (const PAnimationTrack& track : file.tracks)
    {
        std::fprintf(out, "track %s # %zu keys\n", Printable(track.name).c_str(), track.keys.size());
        for (const PAnimationKey& key : track.keys)
        {
            const PMatrix m = MatrixFromFileColumns(key.values);
            PVector3 position;
            PVector3 ypr;
            std::string line = "    key " + FormatShortFloat(key.duration);
            // Successful decomposition prints pos and ypr in degrees, so a key written that way
            // prints back in the same form, up to FormatShortFloat rounding.
            if (DecomposeRigidMatrix(m, position, ypr))
                line += " pos " + FormatShortFloat(position.x) + " " + FormatShortFloat(position.y) + " " +
                        FormatShortFloat(position.z) + " ypr " + FormatShortFloat(ypr.x * kDegrees) + " " +
                        FormatShortFloat(ypr.y * kDegrees) + " " + FormatShortFloat(ypr.z * kDegrees);
            else
            {
                // Row by row, three numbers each, the same order ParseAnimationText reads, so the
                // output parses back.
                line += " matrix";
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 3; ++c)
                        line += " " + FormatShortFloat(m.m[r][c]);
            }
            std::fprintf(out, "%s\n", line.c_str());
        }
    }
}
