#pragma once
// The text form of level files, which korvane-level builds from and dumps to (docs/tools.md describes it).
//
// The text speaks in the game's coordinates, as the player sees them: x to the right, y down the screen, z
// towards the camera, angles in degrees. The stored records are what the level loader reads, so the
// conversions below are the loader's own in reverse:
// - an object's stored transform is its placement with the Y and Z columns negated: the loader multiplies it
//   by the half turn about X, which negates them back;
// - a spline point is stored with its X negated (the X coordinate is mirrored in level files);
// - a light's direction in the game is (M31, -M32, -M33) of its stored transform;
// - the end marker's stored Y translation is used as it stands: the scroll stops 10 units past it.
// Negation is exact, so every conversion can be undone bit for bit and a dump builds the same bytes again.

#include "core/Math.h"
#include "core/TextUtil.h" // Required for: PTextLineError
#include "game/LevelFile.h"

#include <string>
#include <string_view>

// Parses the text form into level records. Answers false and fills `error` at the first bad line; `level`
// then holds what was parsed before it.
bool ParseLevelText(std::string_view text, PLevelFile& level, PTextLineError& error);

// Appends the records to `out` in the text form, each in the plainest statement that builds the same bytes,
// so that parsing the text gives the same file back. Answers false when a record can't be said in the text
// (a name with a double quote or a line break, a number that is not finite); the text then carries a
// comment in its place. Light records after the first, which the game skips, are only counted in a comment.
bool FormatLevelText(const PLevelFile& level, std::string& out);

// The stored transform of an object placed by `placement` (a row-vector matrix in game coordinates), and
// back.
void StoreObjectPlacement(const PMatrix& placement, float stored[12]);
PMatrix ObjectPlacementOf(const float stored[12]);
// The stored transform of a light shining in `direction` (game coordinates), and the direction the game takes
// from a stored transform.
void StoreLightDirection(PVector3 direction, float stored[12]);
PVector3 LightDirectionOf(const float stored[12]);
// The stored transform of the end marker at y (the scroll stops at y + 10).
void StoreEndMarker(float y, float stored[12]);
