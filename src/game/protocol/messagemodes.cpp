// The table between message modes and their one-byte server codes, rebuilt for each protocol
// version. Logic-and-draw thread.

#include <array>
#include <initializer_list>
#include <utility>

#include "game/protocol/protocolgame.h"
#include "game/state/gamelink.h"

namespace {

// Marks a mode without a code in toServer, so 255 cannot serve as a real code in the tables below.
constexpr uint8_t NoModeCode = 255;

struct ModeTable
{
    // Indexed by mode and holding codes; fromServer is the reverse, with 256 entries so that any
    // byte is a valid index.
    std::array<uint8_t, Lmr::MessageModeCount> toServer;
    std::array<uint8_t, 256> fromServer;
};

ModeTable& modeTable()
{
    // Created on first use, so it does not depend on the order in which static objects are set up.
    // Until a version is set, no mode has a code.
    static ModeTable table = [] {
        ModeTable t;
        t.toServer.fill(NoModeCode);
        t.fromServer.fill(Lmr::MessageInvalid);
        return t;
    }();
    return table;
}

void setModes(ModeTable& t, std::initializer_list<std::pair<int, int>> entries)
{
    // The mode is not bounds-checked, so entries must stay below MessageModeCount.
    for (const auto& [mode, code] : entries)
        t.toServer[size_t(mode)] = uint8_t(code);
}

void setModeRange(ModeTable& t, int first, int last, int offset)
{
    // Both ends are included: first 10, last 18 and offset 1 give codes 11 to 19.
    for (int mode = first; mode <= last; ++mode)
        t.toServer[size_t(mode)] = uint8_t(mode + offset);
}

// A new protocol version set on the session rebuilds the table: the session's floor cannot name it.
[[maybe_unused]] const bool kVersionHookInstalled = [] {
    // Runs during static initialization, before any session sets a version.
    GameLink::installVersionHook([](uint16_t version) { ProtocolGame::buildMessageModesMap(version); });
    return true;
}();

} // namespace

void ProtocolGame::buildMessageModesMap(int version)
{
    ModeTable& t = modeTable();
    // Clearing first keeps the previous version's codes from surviving; below 740 the table stays
    // empty.
    t.toServer.fill(NoModeCode);
    t.fromServer.fill(Lmr::MessageInvalid);

    // Branches run from newest to oldest and the first match wins. The growing offsets leave codes
    // 10 and 20 free here, which modes 51 and 50 take.
    if (version >= 1055) {
        setModeRange(t, 0, 9, 0);
        setModeRange(t, 10, 18, 1);
        setModeRange(t, 19, 42, 2);
        setModes(t, {{50, 20}, {51, 10}, {52, 48}, {53, 49}, {54, 50}, {55, 51}, {56, 52}});
    } else if (version >= 1041) {
        setModeRange(t, 0, 9, 0);
        setModeRange(t, 10, 37, 1);
        setModes(t, {{38, 49}, {39, 40}, {40, 41}, {51, 10}});
    } else if (version >= 1036) {
        setModeRange(t, 0, 10, 0);
        setModeRange(t, 11, 42, 1);
    } else if (version >= 900) {
        setModeRange(t, 0, 42, 0);
    } else if (version >= 861) {
        setModes(t, {{0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 6},   {5, 6},   {6, 8},   {7, 7},   {8, 12},
                     {10, 5},  {11, 4},  {12, 9},  {13, 10}, {14, 11}, {15, 11}, {16, 17}, {17, 15}, {18, 16},
                     {19, 20}, {20, 19}, {28, 18}, {43, 14}, {44, 13}, {45, 22}, {46, 21}});
    } else if (version >= 840) {
        setModes(t, {{0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 6},   {5, 6},   {6, 8},   {7, 7},   {8, 15},  {11, 4},
                     {12, 12}, {13, 13}, {14, 14}, {15, 14}, {16, 23}, {17, 21}, {18, 22}, {19, 26}, {20, 25}, {28, 24},
                     {43, 20}, {44, 19}, {45, 18}, {46, 27}, {47, 9},  {48, 10}, {49, 11}, {51, 5}});
    } else if (version >= 740) {
        setModes(t, {{0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 4},   {7, 5},   {8, 12},  {12, 9},
                     {13, 10}, {14, 11}, {15, 11}, {16, 20}, {17, 18}, {18, 19}, {19, 23}, {20, 22}, {28, 21},
                     {43, 17}, {44, 16}, {45, 25}, {46, 24}, {47, 6},  {48, 7},  {49, 8}});
    }

    // The lowest mode wins a shared code, except that the code of modes 14 and 15 (below
    // protocol 900) reads back as 15.
    for (int mode = Lmr::MessageModeCount - 1; mode >= 0; --mode) {
        // At 861 modes 4 and 5 share code 6: walking down writes 5 first, then 4 over it.
        const uint8_t code = t.toServer[size_t(mode)];
        if (code != NoModeCode)
            t.fromServer[code] = uint8_t(mode);
    }
    // At 861 this makes code 11 read back as 15. Below 740 mode 15 has no code, hence the lower
    // limit.
    if (version >= 740 && version < 900)
        t.fromServer[t.toServer[15]] = 15;
}

Lmr::MessageMode ProtocolGame::translateMessageModeFromServer(uint8_t code)
{
    return Lmr::MessageMode(modeTable().fromServer[code]);
}

uint8_t ProtocolGame::translateMessageModeToServer(Lmr::MessageMode mode)
{
    // Keeps an out-of-range mode from indexing past the array.
    if (mode >= Lmr::MessageModeCount)
        return NoModeCode;
    return modeTable().toServer[mode];
}
