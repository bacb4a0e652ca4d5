/*
 * Saves a screenshot into a korvane folder under the player's pictures folder. That folder comes
 * from XDG_PICTURES_DIR when it is absolute, then from the XDG_PICTURES_DIR line of user-dirs.dirs
 * in the XDG config home, then from Pictures in the home folder. TakeScreenshot creates the
 * folder, picks a name from the local time that no file there has yet, and hands the path to the
 * renderer, which shows a notice. Failures are logged and shown as a notice instead.
 */
#include "app/ScreenshotKey.h"

#include "app/GamePaths.h"
#include "core/Log.h"
#include "files/DiskPath.h"
#include "Render/PRender.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace
{
constexpr std::string_view kPicturesName = "XDG_PICTURES_DIR=";
// A user-dirs.dirs is a few lines; a larger file is not one.
constexpr uint64_t kMaxUserDirsBytes = 64 * 1024;

std::string_view TrimBlanks(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    // Blanks are space, tab and carriage return, so lines of a file with CRLF endings still match.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The absolute folder of one assignment's value, or empty. The value is a shell word: quoted, or without
// blanks and quotes; escapes and other variables than a leading $HOME are not taken.
std::string FolderOfValue(std::string_view value, const std::string& home)
{
    if (!value.empty() && value.front() == '"')
    {
        // A quoted value must close and have only blanks after the closing quote, while an
        // unquoted one may hold no blanks or quotes at all.
        const size_t close = value.find('"', 1);
        if (close == std::string_view::npos || !TrimBlanks(value.substr(close + 1)).empty())
            return "";
        value = value.substr(1, close - 1);
    }
    else if (value.find_first_of(" \t'\"") != std::string_view::npos)
        return "";
    // Backslashes, backticks and NUL bytes would need shell processing to mean anything, so such
    // values are refused.
    if (value.find_first_of(std::string_view("\\`\0", 3)) != std::string_view::npos)
        return "";
    std::string folder;
    // Only $HOME on its own or followed by a slash is expanded: "$HOME/Pictures" with home
    // "/home/u" gives "/home/u/Pictures". "$HOMEX" keeps its leading '$' and is refused below.
    if (value == "$HOME" || value.starts_with("$HOME/"))
    {
        if (home.empty() || home.front() != '/')
            return "";
        folder = home + std::string(value.substr(5));
    }
    else
        folder = value;
    if (folder.empty() || folder.front() != '/' || folder.find('$') != std::string::npos)
        return "";
    return WithoutTrailingSlashes(folder);
}

std::string InFolder(const std::string& folder, const char* name)
{
    // The root gets no extra slash: "/" and "korvane" give "/korvane".
    return folder == "/" ? folder + name : folder + "/" + name;
}
} // namespace

std::string PicturesDirFromUserDirs(std::string_view text, const std::string& home)
{
    std::string found;
    while (!text.empty())
    {
        const size_t end = text.find('\n');
        const std::string_view line = TrimBlanks(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.starts_with(kPicturesName))
            continue;
        std::string folder = FolderOfValue(line.substr(kPicturesName.size()), home);
        // The last usable assignment wins, and a broken later line leaves an earlier one standing.
        if (!folder.empty())
            found = std::move(folder);
    }
    return found;
}

std::string ChooseScreenshotDir(const char* pictures, std::string_view userDirs, const std::string& home)
{
    if (pictures && pictures[0] == '/')
        return InFolder(WithoutTrailingSlashes(pictures), "korvane");
    const std::string named = PicturesDirFromUserDirs(userDirs, home);
    if (!named.empty())
        return InFolder(named, "korvane");
    if (!home.empty() && home.front() == '/')
        return InFolder(WithoutTrailingSlashes(home), "Pictures/korvane");
    return "";
}

std::string ScreenshotName(const std::tm& time, int32_t index)
{
    char name[96];
    std::snprintf(name, sizeof name, "korvane-%04d-%02d-%02d-%02d%02d%02d", time.tm_year + 1900,
                  time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
    std::string result = name;
    // The first name has no number, and index 2 adds "-2" before ".png".
    if (index > 1)
        result += "-" + std::to_string(index);
    return result + ".png";
}

std::string FreeScreenshotName(const std::tm& time, const std::function<bool(const std::string&)>& taken)
{
    int32_t index = 1;
    while (taken(ScreenshotName(time, index)))
        ++index;
    return ScreenshotName(time, index);
}

std::string ScreenshotDir()
{
    const char* homeDir = HomeDir();
    const std::string home = homeDir ? homeDir : "";
    const char* pictures = std::getenv("XDG_PICTURES_DIR");
    std::string userDirs;
    // user-dirs.dirs is read only when the environment doesn't already give an absolute pictures
    // folder, with kMaxUserDirsBytes passed to the reader as the limit.
    if (!(pictures && pictures[0] == '/'))
    {
        const std::string configHome = XdgConfigHome();
        std::vector<uint8_t> bytes;
        if (!configHome.empty() &&
            !ReadWholeDiskFile(configHome + "/user-dirs.dirs", kMaxUserDirsBytes, bytes))
            userDirs.assign(bytes.begin(), bytes.end());
    }
    return ChooseScreenshotDir(pictures, userDirs, home);
}

void TakeScreenshot()
{
    if (!g_pRender)
        return;
    const std::string dir = ScreenshotDir();
    if (dir.empty())
    {
        LogMessage(kLogError, "Screenshot not saved: no pictures folder and no home folder\n");
        g_pRender->ShowNotice("Screenshot not saved: there is no home folder");
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    // The result is judged by the folder itself, not by the error code, so an existing folder
    // passes whatever create_directories reported.
    if (!IsDiskFolder(dir))
    {
        const std::string reason = error ? error.message() : "not a folder";
        LogMessage(kLogError, "Screenshot not saved: can't make the folder %s (%s)\n", dir.c_str(),
                   reason.c_str());
        // The reason first: a long folder is cut off at the picture's edge.
        g_pRender->ShowNotice("Screenshot not saved: " + reason + ": " + dir);
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Index 1 is tried first, counting up until the checker finds no existing file of that name in
    // the folder.
    const std::string name =
        FreeScreenshotName(local,
                           [&dir](const std::string& candidate)
                           {
                               std::error_code ignored;
                               return std::filesystem::exists(dir + "/" + candidate, ignored);
                           });
    g_pRender->SaveFrameWithNotice(dir + "/" + name);
}
