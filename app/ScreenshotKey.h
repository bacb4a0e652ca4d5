#pragma once
// The screenshot key: the "screenshot" action of Actions.cfg, which the engine answers itself. Each press
// saves the frame the player sees as korvane-YYYY-MM-DD-HHMMSS.png (with -2, -3, ... for more in the same
// second) in the folder "korvane" of the player's pictures folder, and a notice over the next frames says
// where it went or why it didn't.
//
// The pictures folder is $XDG_PICTURES_DIR when it is an absolute path, else the XDG_PICTURES_DIR line of
// $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Pictures.

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

inline constexpr const char* kScreenshotAction = "screenshot";

// The pictures folder a user-dirs.dirs text names: its last XDG_PICTURES_DIR line, `XDG_PICTURES_DIR="..."`
// (quoted or not), with a leading $HOME replaced by `home`. Lines that set other names, comments and lines
// that are not assignments are passed over. Empty when no line names an absolute folder (a relative one, a
// $HOME with no `home`, an unclosed quote or anything after the closing one doesn't count).
std::string PicturesDirFromUserDirs(std::string_view text, const std::string& home);

// The folder the screenshots go to: "korvane" in the pictures folder, which is `pictures` (the variable's
// value, may be null) when absolute, else the one `userDirs` (a user-dirs.dirs text) names, else `home`
// + "/Pictures" when `home` is absolute. Empty when none of them is.
std::string ChooseScreenshotDir(const char* pictures, std::string_view userDirs, const std::string& home);

// "korvane-YYYY-MM-DD-HHMMSS.png" for the local time `time`; from `index` 2 on, "-<index>" goes before
// ".png".
std::string ScreenshotName(const std::tm& time, int32_t index = 1);

// The first name for `time` (index 1, 2, ...) that `taken` says is free.
std::string FreeScreenshotName(const std::tm& time, const std::function<bool(const std::string&)>& taken);

// The folder of this process's screenshots (from its environment, home and user-dirs.dirs).
std::string ScreenshotDir();

// Answers a press of the screenshot key: makes the folder, picks the name and has the renderer save the
// frame; when the folder can't be made, the notice says why.
void TakeScreenshot();
