#pragma once
// How the picture the game draws (the back buffer, screen width x height) is shown in a window or on a
// screen of another size, and how the pointer's motion over the shown picture maps back to game pixels.
// Pure arithmetic: the renderer's present pass and the input device both use it.

#include <cstdint>

// The "scaling" key of config.cfg.
enum class PScaling : int32_t
{
    Fit = 0,     // the largest size that keeps the aspect ratio; black bars fill the rest
    Integer = 1, // the largest whole multiple that fits, centred in black; Fit when even 1x doesn't fit
    Stretch = 2, // the whole window, aspect ratio ignored
};
inline constexpr int32_t kScalingCount = 3;

// The key's text for each mode ("fit", "integer", "stretch"), indexed by the mode's value.
inline constexpr const char* kScalingNames[kScalingCount] = {"fit", "integer", "stretch"};
// A mode from a stored number; anything out of range is Fit.
PScaling ScalingFromValue(int32_t value);

// Where the back buffer goes in a window, in pixels from the window's bottom left (GL's window
// coordinates). Empty (0 x 0) when either size is not positive (a minimised window).
struct PPresentRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};
PPresentRect ComputePresentRect(int32_t backWidth, int32_t backHeight, int32_t windowWidth,
                                int32_t windowHeight, PScaling scaling);

// Turns the pointer's relative motion in window pixels into motion in back-buffer pixels, so that the
// game's cursor follows the hand across the shown picture at the picture's own scale. Fractions are carried
// to the next call, so slow motion over a magnified picture is not lost.
class CPMotionScaler
{
public:
    // Scales (dx, dy) from window pixels over `rect` to back-buffer pixels; unchanged for an empty rect.
    void Scale(const PPresentRect& rect, int32_t backWidth, int32_t backHeight, int32_t& dx, int32_t& dy);
    void Reset() { m_restX = m_restY = 0; }

private:
    int64_t m_restX = 0;
    int64_t m_restY = 0;
    int32_t m_shownWidth = 0;
    int32_t m_shownHeight = 0;
};
