#include "app/Application.h"

#include <cstdio>

int KorvaneMain(int, char**)
{
    std::puts("korvane " KORVANE_VERSION);
    return 0;
}
