#include <cstring>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/resources/filestream.h"
#include "resource_fixtures.h"
#include "util/exception.h"

using namespace restest;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Every typed writer, then the same values read back, in one place so that handle mode and
// memory mode are checked against the same bytes.
void writeAll(FileStream& s)
{
    s.addU8(0xAB);
    s.addU16(0x1234);
    s.addU32(0xDEADBEEF);
    s.addU64(0x0102030405060708ull);
    s.addI8(-2);
    s.addI16(-300);
    s.addI32(-70000);
    s.addI64(-5000000000ll);
    s.addString("hello");
    s.addString("");
    s.startNode(7);
    s.endNode();
}

void readAll(FileStream& s)
{
    EXPECT_EQ(s.getU8(), 0xAB);
    EXPECT_EQ(s.getU16(), 0x1234);
    EXPECT_EQ(s.getU32(), 0xDEADBEEFu);
    EXPECT_EQ(s.getU64(), 0x0102030405060708ull);
    EXPECT_EQ(s.getI8(), -2);
    EXPECT_EQ(s.getI16(), -300);
    EXPECT_EQ(s.getI32(), -70000);
    EXPECT_EQ(s.getI64(), -5000000000ll);
    EXPECT_EQ(s.getString(), "hello");
    EXPECT_EQ(s.getString(), "");
    EXPECT_EQ(s.getU8(), 0xFE);
    EXPECT_EQ(s.getU8(), 7);
    EXPECT_EQ(s.getU8(), 0xFF);
    EXPECT_TRUE(s.eof());
}

const std::string kExpectedBytes = std::string("\xAB"
                                               "\x34\x12"
                                               "\xEF\xBE\xAD\xDE"
                                               "\x08\x07\x06\x05\x04\x03\x02\x01"
                                               "\xFE"
                                               "\xD4\xFE"
                                               "\x90\xEE\xFE\xFF"
                                               "\x00\x0E\xFA\xD5\xFE\xFF\xFF\xFF"
                                               "\x05\x00hello"
                                               "\x00\x00"
                                               "\xFE\x07\xFF",
                                               42);

class FileStreamTest : public ResourcesTest
{
protected:
    void SetUp() override
    {
        ResourcesTest::SetUp();
        makeWriteDir();
    }
    FileStreamPtr fileWith(std::string_view bytes)
    {
        writeNative(tmp.path() / "user/f.bin", bytes);
        return rm.openFile("/f.bin");
    }
};

TEST_F(FileStreamTest, TypedValuesAreLittleEndianInBothModes)
{
    for (const bool cachedWrite : {false, true}) {
        SCOPED_TRACE(cachedWrite ? "memory-mode writer" : "handle-mode writer");
        {
            FileStreamPtr out = rm.createFile("f.bin");
            if (cachedWrite)
                out->cache();
            writeAll(*out);
            out->flush();
            out->close();
        }
        EXPECT_EQ(readNative(tmp.path() / "user/f.bin"), kExpectedBytes);

        for (const bool cachedRead : {false, true}) {
            SCOPED_TRACE(cachedRead ? "memory-mode reader" : "handle-mode reader");
            FileStreamPtr in = rm.openFile("f.bin");
            EXPECT_EQ(in->name(), "/f.bin");
            EXPECT_EQ(in->size(), kExpectedBytes.size());
            if (cachedRead)
                in->cache();
            readAll(*in);
        }
    }
    FileStream memory("mem", kExpectedBytes);
    readAll(memory);
}

TEST_F(FileStreamTest, CacheKeepsTheReadPosition)
{
    FileStreamPtr in = fileWith("\x01\x02\x03\x04");
    EXPECT_EQ(in->getU8(), 1);
    in->cache();
    EXPECT_EQ(in->tell(), 1u);
    EXPECT_EQ(in->getU16(), 0x0302);
    EXPECT_EQ(in->size(), 4u);
}

TEST_F(FileStreamTest, ReadsPastTheEndFailWithTheFileName)
{
    const std::vector<std::pair<const char*, std::function<void(FileStream&)>>> readers = {
        {"getU8", [](FileStream& s) { s.getU8(); }},   {"getU16", [](FileStream& s) { s.getU16(); }},
        {"getU32", [](FileStream& s) { s.getU32(); }}, {"getU64", [](FileStream& s) { s.getU64(); }},
        {"getI8", [](FileStream& s) { s.getI8(); }},   {"getI16", [](FileStream& s) { s.getI16(); }},
        {"getI32", [](FileStream& s) { s.getI32(); }}, {"getI64", [](FileStream& s) { s.getI64(); }},
    };
    for (const auto& [what, read] : readers) {
        SCOPED_TRACE(what);
        // Memory mode: the exact text, no library part, position unmoved.
        FileStream mem("/m.bin", std::string_view(""));
        EXPECT_EQ(errorOf([&] { read(mem); }), "in file '/m.bin': read failed");
        EXPECT_EQ(mem.tell(), 0u);

        // Handle mode: the same text followed by PhysFS's reason.
        FileStreamPtr file = fileWith("");
        const std::string err = errorOf([&] { read(*file); });
        EXPECT_THAT(err, StartsWith("in file '/f.bin': read failed: "));
        EXPECT_GT(err.size(), std::strlen("in file '/f.bin': read failed: "));
    }

    // The last byte reads; one more does not, and the position stays at the end.
    FileStream mem("/m.bin", std::string_view("\x2A", 1));
    EXPECT_EQ(mem.getU8(), 42);
    EXPECT_EQ(errorOf([&] { mem.getU8(); }), "in file '/m.bin': read failed");
    EXPECT_EQ(mem.tell(), 1u);
}

TEST_F(FileStreamTest, StringLengthLimits)
{
    const auto withLength = [](uint16_t len, size_t bodyBytes) {
        std::string bytes{static_cast<char>(len & 0xFF), static_cast<char>(len >> 8)};
        bytes.append(bodyBytes, 'x');
        return bytes;
    };
    struct Case
    {
        uint16_t length;
        size_t body;
        std::string error; // empty: reads the text
        uint32_t positionAfter;
    };
    const std::vector<Case> cases = {
        {0, 3, "", 2},
        {8191, 8191, "", 8193},
        {8192, 8192, "in file '{}': [FileStream::getString] - Read failed because string is too big", 2},
        {10, 4, "in file '{}': [FileStream::getString] - Read failed", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        for (const bool cached : {false, true}) {
            FileStreamPtr s = fileWith(withLength(c.length, c.body));
            if (cached)
                s->cache();
            if (c.error.empty()) {
                EXPECT_EQ(s->getString(), std::string(c.length, 'x'));
                EXPECT_EQ(s->tell(), c.positionAfter);
                continue;
            }
            const std::string err = errorOf([&] { s->getString(); });
            if (!cached && c.length < FileStream::MaxStringLength) { // short read: PhysFS's form
                EXPECT_THAT(err, StartsWith("in file '/f.bin': read failed: "));
            } else {
                EXPECT_EQ(err, fmt::format(fmt::runtime(c.error), "/f.bin"));
            }
            if (cached) {
                EXPECT_EQ(s->tell(), c.positionAfter);
            }
        }
    }

    // A text the 16-bit length cannot carry is refused instead of writing a wrong length.
    FileStream mem("/m.bin", std::string_view(""));
    EXPECT_THAT(errorOf([&] { mem.addString(std::string(65536, 'a')); }), HasSubstr("string is too big"));
    EXPECT_EQ(mem.size(), 0u);
}

TEST_F(FileStreamTest, MemoryModePositioning)
{
    FileStream s("/m.bin", std::string_view("0123456789AB", 12));
    s.seek(12);
    EXPECT_TRUE(s.eof());
    EXPECT_EQ(errorOf([&] { s.seek(13); }), "in file '/m.bin': seek failed");
    EXPECT_EQ(errorOf([&] { s.skip(1); }), "in file '/m.bin': seek failed");

    // Ten bytes left: two whole 4-byte items are copied, the partial third is not.
    s.seek(2);
    char dest[12] = {};
    EXPECT_EQ(s.read(dest, 4, 3), 2);
    EXPECT_EQ(std::string(dest, 8), "23456789");
    EXPECT_EQ(s.tell(), 10u);
    EXPECT_EQ(s.read(dest, 0, 3), 0);

    // Writes after a seek back overwrite in place; at the end they append.
    s.seek(0);
    s.addU16(0x4141);
    s.addU8('B');
    EXPECT_EQ(s.size(), 12u);
    s.seek(12);
    s.addU16(0x4343);
    EXPECT_EQ(s.size(), 14u);
    s.seek(0);
    char all[14];
    EXPECT_EQ(s.read(all, 1, 14), 14);
    EXPECT_EQ(std::string(all, 14), "AAB3456789ABCC");
}

TEST_F(FileStreamTest, CachedWriterPatchesAHeaderAndWritesOnce)
{
    FileStreamPtr out = rm.createFile("patched.bin");
    out->cache();
    out->addU32(0); // placeholder for the body length
    out->addString("body");
    const uint32_t end = out->tell();
    out->seek(0);
    out->addU32(end - 4);
    out->seek(end);
    // Nothing reaches the disk before the flush.
    EXPECT_EQ(readNative(tmp.path() / "user/patched.bin"), "");
    out->flush();
    out->close();
    EXPECT_EQ(readNative(tmp.path() / "user/patched.bin"), std::string("\x06\0\0\0\x04\0body", 10));
}

TEST_F(FileStreamTest, FlushAndCloseRules)
{
    // A read stream cannot be flushed, whatever its mode.
    FileStreamPtr in = fileWith("abc");
    EXPECT_EQ(errorOf([&] { in->flush(); }), "in file '/f.bin': filestream is not writeable");
    in->cache();
    EXPECT_EQ(errorOf([&] { in->flush(); }), "in file '/f.bin': filestream is not writeable");

    // Closing twice is harmless; a cached writer closed without flush loses its buffer.
    FileStreamPtr out = rm.createFile("lost.bin");
    out->cache();
    out->addU32(1);
    out->close();
    out->close();
    EXPECT_EQ(readNative(tmp.path() / "user/lost.bin"), "");
    EXPECT_EQ(out->size(), 0u);

    // A closed handle-mode stream never reaches PhysFS again.
    FileStreamPtr closed = fileWith("abc");
    closed->close();
    EXPECT_EQ(errorOf([&] { closed->getU8(); }), "in file '/f.bin': file is closed");
    EXPECT_TRUE(closed->eof());
}

TEST_F(FileStreamTest, BinaryTreeNeedsTheNodeStartByte)
{
    FileStreamPtr s = std::make_shared<FileStream>("/t.bin", std::string_view("\x00\xFE\x01\xFF", 4));
    try {
        s->getBinaryTree();
        FAIL() << "no error";
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "failed to read node start (getBinaryTree): 0");
    }
    EXPECT_TRUE(s->getBinaryTree());
    EXPECT_EQ(s->tell(), 2u);

    // Without a shared owner there is nothing to hand to the tree.
    FileStream unshared("/t.bin", std::string_view("\xFE", 1));
    EXPECT_THROW(unshared.getBinaryTree(), std::bad_weak_ptr);
}

TEST_F(FileStreamTest, StreamOutlivingTheFileSystemDoesNotTouchIt)
{
    FileStreamPtr in = fileWith("abc");
    FileStreamPtr out = rm.createFile("late.bin");
    // The file system goes away (and comes back, as the next test would start it): the old
    // handles are gone and must not be closed through the new session.
    rm.terminate();
    rm.init("test");
    EXPECT_NO_THROW(in.reset());
    EXPECT_NO_THROW(out.reset());
}

} // namespace
