#pragma once

// The files of the shipped work directory's game module that are made rather than written by
// hand: the thing types and sprites of its small world (plain coloured tiles and figures) and
// a short recorded session in it (the player standing on a crossing, a rat walking a ring
// around it, a wolf pacing, a talk, effects and a change of the player's health; every
// inventory slot filled, the backpack opened with items in it, and grounds with minimap
// colours, for a module's container window, equipment grid and minimap). Written by
// tests/sample/make_sample.cpp into data/ and compared with the committed copies by the tests,
// so the two cannot drift apart.

#include <string>
#include <utility>
#include <vector>

namespace sampleworld {

// The client and protocol version the files are made for, which the module sets before it
// loads them.
constexpr int kVersion = 1100;

// Paths below the work directory, with their bytes: "things/sample.dat", "things/sample.spr",
// "records/sample.rec".
std::vector<std::pair<std::string, std::string>> files();

} // namespace sampleworld
