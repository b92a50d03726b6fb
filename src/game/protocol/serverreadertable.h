#pragma once

// The table from server opcode to reader that ProtocolGame's dispatcher uses. Each message area
// (the session, the map, creatures, the player, chat, trade, store, tasks, forge, prey, the
// cyclopedia, the bestiary) fills its rows with its registerXxxReaders function, which sits in
// the area's file beside its readers: functions of the file's own (namespace protocolreaders),
// or, for the few readers that keep the protocol's own state, ProtocolGame members
// (add<&ProtocolGame::member>). The table is built once, on first use, and only read
// afterwards; a reader whose meaning depends on the client version or a game feature checks it
// itself, so one table serves every version. Logic-and-draw thread.

#include <array>
#include <cstdint>

#include "game/protocol/protocolgame.h"
#include "game/protocol/protocolopcodes.h"

class ServerReaderTable
{
public:
    // A plain function pointer keeps the dispatch one indirect call, with nothing allocated.
    using Reader = void (*)(ProtocolGame&, const InputMessagePtr&);

    // Throws stdext::exception when the opcode already has a reader: two areas claiming one
    // opcode is a mistake in the registration, never a choice.
    void add(ServerOpcode opcode, Reader reader);
    template<void (ProtocolGame::*Member)(const InputMessagePtr&)>
    void add(ServerOpcode opcode)
    {
        add(opcode, &callMember<Member>);
    }

    // Null when the opcode has no reader (an unhandled opcode).
    Reader find(uint8_t opcode) const { return m_readers[opcode]; }

private:
    template<void (ProtocolGame::*Member)(const InputMessagePtr&)>
    static void callMember(ProtocolGame& protocol, const InputMessagePtr& msg)
    {
        (protocol.*Member)(msg);
    }

    std::array<Reader, 256> m_readers{};
};

// The complete table of the client, built by the functions below on the first call.
const ServerReaderTable& serverReaders();

void registerSessionReaders(ServerReaderTable& table);    // protocolgameparse.cpp
void registerMapReaders(ServerReaderTable& table);        // protocolgamemap.cpp
void registerCreatureReaders(ServerReaderTable& table);   // protocolgamecreatures.cpp
void registerPlayerReaders(ServerReaderTable& table);     // protocolgameplayer.cpp
void registerChatReaders(ServerReaderTable& table);       // protocolgamechat.cpp
void registerTradeReaders(ServerReaderTable& table);      // protocolgametrade.cpp
void registerStoreReaders(ServerReaderTable& table);      // protocolgamestore.cpp
void registerTaskReaders(ServerReaderTable& table);       // protocolgametasks.cpp
void registerForgeReaders(ServerReaderTable& table);      // protocolgameforge.cpp
void registerPreyReaders(ServerReaderTable& table);       // protocolgameprey.cpp
void registerCyclopediaReaders(ServerReaderTable& table); // protocolgamecyclopedia.cpp
void registerBestiaryReaders(ServerReaderTable& table);   // protocolgamebestiary.cpp
