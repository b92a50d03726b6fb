// The reader table of the game session's dispatcher: which server opcodes have a reader, and
// the guard against two message areas claiming one opcode.

#include <gtest/gtest.h>

#include <set>

#include "game/protocol/serverreadertable.h"
#include "util/exception.h"

namespace serverreadertable_test {

// The opcodes the client does not read: the dispatcher warns and drops the rest of the
// network message. Every other opcode has a reader, for every client version (a reader whose
// meaning changes with the version or a feature decides inside).
std::set<int> unhandledOpcodes()
{
    std::set<int> opcodes;
    const auto range = [&](int first, int last) {
        for (int op = first; op <= last; ++op)
            opcodes.insert(op);
    };
    range(0x00, 0x09);
    range(0x0C, 0x0E);
    range(0x10, 0x10);
    range(0x12, 0x13);
    range(0x20, 0x27);
    range(0x2C, 0x31);
    range(0x39, 0x3B);
    range(0x3E, 0x42);
    range(0x44, 0x4A);
    range(0x4C, 0x5A);
    for (const int op : {0x60, 0x74, 0x80, 0x81, 0x99, 0xBC, 0xC2, 0xC5, 0xC9, 0xCB, 0xDB, 0xE3, 0xF7, 0xFF})
        opcodes.insert(op);
    return opcodes;
}

// A message area whose registration is left out, or that registers a neighbour's opcode,
// shows here as an opcode with a wrong answer.
TEST(ServerReaderTable, EveryServerOpcodeOfTheClientHasAReaderAndNoOtherHas)
{
    const ServerReaderTable* table = nullptr;
    ASSERT_NO_THROW(table = &serverReaders());
    const std::set<int> unhandled = unhandledOpcodes();
    for (int op = 0; op <= 0xFF; ++op) {
        const bool expected = !unhandled.count(op);
        EXPECT_EQ(table->find(uint8_t(op)) != nullptr, expected)
            << "opcode 0x" << std::hex << op << (expected ? " has no reader" : " has a reader");
    }
}

void readNothing(ProtocolGame&, const InputMessagePtr&) {}

TEST(ServerReaderTable, ASecondReaderForAnOpcodeIsRefused)
{
    ServerReaderTable table;
    table.add(ServerOpcode::Talk, &readNothing);
    EXPECT_THROW(table.add(ServerOpcode::Talk, &readNothing), stdext::exception);
    // The two names of one byte are one row: an area must register a reader that chooses.
    table.add(ServerOpcode::AnimatedText, &readNothing);
    EXPECT_THROW(table.add(ServerOpcode::RemoveMagicEffect, &readNothing), stdext::exception);
    EXPECT_NO_THROW(table.add(ServerOpcode::MagicEffect, &readNothing));
}

} // namespace serverreadertable_test
