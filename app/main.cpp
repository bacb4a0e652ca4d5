// The game's entry point: everything else lives in the engine library.
#include "app/Application.h"

int main(int argc, char** argv)
{
    return KorvaneMain(argc, argv);
}
