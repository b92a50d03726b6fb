#pragma once

// The seeds of the targets for the readers of outside data around the game (HTTP answers, the
// relay, the script listener, the clipboard, sprite sheets, sound files, UI files, module
// descriptors, the setup and configuration files), written by make_corpus.

#include <functional>
#include <string>

// seed(target, file name, bytes) writes one seed.
using SeedWriter = std::function<void(const std::string& target, const std::string& name, const std::string& bytes)>;

void writeReaderSeeds(const SeedWriter& seed);
