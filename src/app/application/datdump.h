#pragma once

// The thing-type dump: "--dump-dat-to-json=<version>" loads the thing-type file of that client
// version and writes every thing type as one JSON document. Runs on the main thread before
// any window, sound or network exists; only the script engine and g_things are started.

#include <optional>
#include <string>
#include <vector>

struct DatDumpOptions
{
    std::string datPath;
    std::string outputPath; // empty: standard output
    int clientVersion = 0;
    bool compact = false;
};

// Takes the dump options out of the command line (element 0 is the program path); nothing
// when no dump is asked for. Throws std::runtime_error for a malformed or foreign option.
std::optional<DatDumpOptions> parseDatDumpOptions(std::vector<std::string>& args);

// Loads and writes the dump; throws on every failure.
bool runDatDump(const DatDumpOptions& options);
