#pragma once
// The file layer: the game archive index (Archive.h), the whole-file reader every loader uses
// (FileReader.h), the matching writer (FileWriter.h), the scramble of archives and saved games (Scramble.h)
// and the case-insensitive mapping of game paths to the disk (DiskPath.h).

#include "files/Archive.h"
#include "files/DiskPath.h"
#include "files/FileReader.h"
#include "files/FileWriter.h"
#include "files/Scramble.h"
