#pragma once
// The phases of a kernel pass, in the order they run. Every built-in task takes its priority from this table
// (smaller runs earlier); tasks of one priority run in the order they were added. Scripts choose their own
// objects' priorities (ActivateObject), so these numbers are also what a modder's script lines up against.

#include <cstdint>

// korvane --watch reads changed files again between two passes, before anything of the pass uses them.
inline constexpr int32_t kPhaseWatch = 5;
// The global timer: every later phase reads this pass's delta time.
inline constexpr int32_t kPhaseTimer = 10;
// Music refills its stream before the rest of the pass can hold it up.
inline constexpr int32_t kPhaseMusic = 11;
// Device state and key actions, queued before any script reads them.
inline constexpr int32_t kPhaseInput = 12;
// The script "main": the game's flow answers this pass's key actions first.
inline constexpr int32_t kPhaseMainScript = 20;
// Interfaces (and their scripts; their windows at +1 each level down), after main may have opened them.
inline constexpr int32_t kPhaseInterface = 22;
// The level scrolls and wakes the objects that came into reach, before anything moves in it.
inline constexpr int32_t kPhaseLevelUpdate = 148;
// Shots move and hit the enemies where they stand before the enemies take this pass's step.
inline constexpr int32_t kPhaseWeapons = 149;
// Activated objects: the player, the level's woken objects, their animations and scripts, spline formations.
// They run in the order they were activated; an object's children run at +1 each level down.
inline constexpr int32_t kPhaseObjects = 150;
// The level queues its static and dynamic geometry once everything has moved.
inline constexpr int32_t kPhaseLevelDraw = 500;
// Tasks that name no phase.
inline constexpr int32_t kPhaseDefault = 5000;
// Particles move and queue after every emitter of the pass has emitted.
inline constexpr int32_t kPhaseParticles = 9000;
// The renderer draws what the pass queued, last.
inline constexpr int32_t kPhaseRender = 10000;

static_assert(kPhaseWatch < kPhaseTimer && kPhaseTimer < kPhaseMusic && kPhaseMusic < kPhaseInput && kPhaseInput < kPhaseMainScript &&
                  kPhaseMainScript < kPhaseInterface && kPhaseInterface < kPhaseLevelUpdate &&
                  kPhaseLevelUpdate < kPhaseWeapons && kPhaseWeapons < kPhaseObjects &&
                  kPhaseObjects < kPhaseLevelDraw && kPhaseLevelDraw < kPhaseDefault &&
                  kPhaseDefault < kPhaseParticles && kPhaseParticles < kPhaseRender,
              "the phases run in the order of this table");
