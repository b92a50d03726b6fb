#pragma once

// The seeds of the game-session fuzz target (fuzz_protocolgame.cpp) and its dictionary, written
// by make_corpus: for every server opcode the client reads, at each client version that
// changes the opcode's layout (as far as the messages written differ), with no features, the
// version's features and those plus the features no version's set holds, one input: the login,
// a map description of a world with creatures and containers, the containers opened, then the
// opcode's messages naming the world's creature, container and item ids (messages of the same
// bytes in two sessions once, unless the reader asks the session something that tells them
// apart); beside each such input one with the same world and the opcode's messages cut short at
// every length (past a budget, in seeds of their own, each message at its first lengths only;
// and every opcode's messages in its richest layout at every length, a session's together), and
// the same input read with allocations failing, played from a record and recorded; and sessions
// that start out of the usual order (a creature before the login, a floor before the map, the
// map before a pending login's entry) or whose login or world differs from the version's (a
// first message whose size is wrong or missing, an encrypted login without a challenge, an
// authenticator without a session key, container kinds and podiums of other versions, pings
// through the extended opcode).

#include <filesystem>
#include <string>

namespace sessionseeds {

// Writes the seeds into <root>/protocolgame/ and the dictionary to `dictionary`; false (after
// naming them) when an opcode the client reads got no seed.
bool write(const std::filesystem::path& root, const std::filesystem::path& dictionary);

// An input of the target's earlier form (one selector byte: bits 0-2 the version of
// fuzzsession::versions, bit 3 a framed list of messages, bit 4 the version's features; then one
// message or the list) in the present form, so the seeds made for it keep their meaning.
std::string fromSelectorForm(const std::string& input);

} // namespace sessionseeds
