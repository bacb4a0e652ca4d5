#pragma once
// SDL's keyboard scancodes and the key codes of Input/KeyNames.h they stand for.

#include <cstdint>
#include <span>

struct PScancodeKey
{
    int32_t scancode; // SDL_Scancode
    uint8_t code;
};

// Every scancode the game reads, each with its key code; no code appears twice.
std::span<const PScancodeKey> GetScancodeKeys();

// The key code of an SDL scancode; 0 for scancodes the game does not read.
uint8_t KeyCodeFromScancode(int32_t scancode);
