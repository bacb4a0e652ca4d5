#include "AnimText.h"

#include "core/Strings.h" // Required for: AsciiLowered

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <vector>

namespace
{
constexpr float kRadians = kPi / 180.0f;
constexpr float kDegrees = 180.0f / kPi;

bool ParseFloat(const std::string& text, float& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(text.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(d))
        return false;
    value = static_cast<float>(d);
    return std::isfinite(value);
}

std::string Number(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    const std::string s = text;
    return s == "-0" ? "0" : s;
}

std::vector<std::string> SplitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}
} // namespace

bool ParseAnimationText(const std::string& text, PAnimationFile& file, PAnimTextError& error)
{
    file = PAnimationFile();
    std::set<std::string> names;
    int trackLine = 0;
    auto fail = [&](int line, std::string message)
    {
        error.line = line;
        error.message = std::move(message);
        return false;
    };
    auto checkTrack = [&]()
    {
        if (!file.tracks.empty() && file.tracks.back().keys.size() < 3)
            return fail(trackLine,
                        "track \"" + file.tracks.back().name +
                            "\" has fewer than three keys (a track plays from its first key to its "
                            "last-but-one; the last key only ends the motion)");
        return true;
    };

    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line))
    {
        ++lineNumber;
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        const std::vector<std::string> w = SplitWords(line);
        if (w.empty())
            continue;
        if (w[0] == "track")
        {
            if (w.size() != 2)
                return fail(lineNumber, "\"track\" needs one name (no spaces)");
            if (!checkTrack())
                return false;
            const std::string name = AsciiLowered(w[1]);
            if (!names.insert(name).second)
                return fail(lineNumber, "track \"" + name + "\" is named twice");
            file.tracks.push_back({name, {}});
            trackLine = lineNumber;
        }
        else if (w[0] == "key")
        {
            if (file.tracks.empty())
                return fail(lineNumber, "\"key\" before the first \"track\"");
            PAnimationKey key;
            if (w.size() < 2 || !ParseFloat(w[1], key.duration) || key.duration < 0.0f)
                return fail(lineNumber, "\"key\" needs a duration in seconds (0 or more)");
            PVector3 position;
            PVector3 angles;
            bool haveMatrix = false;
            bool haveRigid = false;
            PMatrix m;
            for (size_t i = 2; i < w.size();)
            {
                const std::string& part = w[i];
                const size_t count = part == "matrix" ? 12 : (part == "pos" || part == "ypr") ? 3 : 0;
                if (count == 0)
                    return fail(lineNumber, "unknown key part \"" + part + "\" (pos, ypr or matrix)");
                if (i + count >= w.size())
                    return fail(lineNumber, "\"" + part + "\" needs " + std::to_string(count) + " numbers");
                float values[12];
                for (size_t j = 0; j < count; ++j)
                    if (!ParseFloat(w[i + 1 + j], values[j]))
                        return fail(lineNumber, "\"" + w[i + 1 + j] + "\" is not a number");
                if (part == "matrix")
                {
                    for (int r = 0; r < 4; ++r)
                        for (int c = 0; c < 3; ++c)
                            m.m[r][c] = values[r * 3 + c];
                    haveMatrix = true;
                }
                else if (part == "pos")
                {
                    position = {values[0], values[1], values[2]};
                    haveRigid = true;
                }
                else
                {
                    angles = {values[0], values[1], values[2]};
                    haveRigid = true;
                }
                i += 1 + count;
            }
            if (haveMatrix && haveRigid)
                return fail(lineNumber, "a key takes either \"matrix\" or \"pos\" and \"ypr\", not both");
            if (!haveMatrix)
                m = MatrixRotationYawPitchRoll(angles.x * kRadians, angles.y * kRadians,
                                               angles.z * kRadians) *
                    MatrixTranslation(position.x, position.y, position.z);
            MatrixToFileColumns(m, key.values);
            file.tracks.back().keys.push_back(key);
        }
        else
            return fail(lineNumber, "unknown statement \"" + w[0] + "\" (track or key)");
    }
    if (!checkTrack())
        return false;
    if (file.tracks.empty())
        return fail(lineNumber, "no track");
    return true;
}

void PrintAnimationText(const PAnimationFile& file, std::FILE* out)
{
    std::fprintf(out, "# %zu tracks\n", file.tracks.size());
    for (const PAnimationTrack& track : file.tracks)
    {
        std::fprintf(out, "track %s # %zu keys\n", track.name.c_str(), track.keys.size());
        for (const PAnimationKey& key : track.keys)
        {
            const PMatrix m = MatrixFromFileColumns(key.values);
            PVector3 position;
            PVector3 ypr;
            std::string line = "    key " + Number(key.duration);
            if (DecomposeRigidMatrix(m, position, ypr))
                line += " pos " + Number(position.x) + " " + Number(position.y) + " " + Number(position.z) +
                        " ypr " + Number(ypr.x * kDegrees) + " " + Number(ypr.y * kDegrees) + " " +
                        Number(ypr.z * kDegrees);
            else
            {
                line += " matrix";
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 3; ++c)
                        line += " " + Number(m.m[r][c]);
            }
            std::fprintf(out, "%s\n", line.c_str());
        }
    }
}
