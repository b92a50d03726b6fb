#include "core/resources/binarytree.h"
#include "core/resources/filestream.h"
#include "util/exception.h"

#include <gtest/gtest.h>

namespace {

// A memory-mode stream: writes go into its buffer, reads come back from it.
FileStreamPtr memoryStream(std::string_view bytes = {}) { return std::make_shared<FileStream>("tree.bin", bytes); }

std::vector<uint8_t> contents(const FileStreamPtr& fs)
{
    std::vector<uint8_t> bytes(fs->size());
    fs->seek(0);
    fs->read(bytes.data(), 1, static_cast<uint32_t>(bytes.size()));
    return bytes;
}

std::string throwText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const stdext::exception& e) {
        return e.what();
    }
    return "no exception";
}

} // namespace

TEST(BinaryTree, WriterEscapesMarkerBytes)
{
    auto fs = memoryStream();
    OutputBinaryTree out(fs);
    out.startNode(0xFE);
    const uint8_t data[] = {0xFD, 0xFE, 0xFF};
    out.write(data, 3);
    out.endNode();
    out.addPoint(Point(300, 5));
    out.endNode();
    const std::vector<uint8_t> expected = {0xFE, 0x00,                         // root, type 0
                                           0xFE, 0xFD, 0xFE,                   // child, escaped type 0xFE
                                           0xFD, 0xFD, 0xFD, 0xFE, 0xFD, 0xFF, // escaped data
                                           0xFF, 0x2C, 0x05, 0xFF};
    EXPECT_EQ(contents(fs), expected);
}

TEST(BinaryTree, ReadsDataAroundChildrenAndListsDirectChildrenOnly)
{
    auto fs = memoryStream();
    OutputBinaryTree out(fs);
    out.addU16(0x1234); // data A (after the type byte 0)
    out.startNode(7);   // child
    out.addU8(0xFD);    //   escaped child data
    out.startNode(8);   //   grandchild
    out.endNode();
    out.endNode();
    out.addString("hi"); // data B
    out.addU32(0xFFFEFDFC);
    out.endNode();

    fs->seek(0);
    auto root = fs->getBinaryTree();
    EXPECT_EQ(root->getU8(), 0); // the type is the first data byte
    EXPECT_EQ(root->getU16(), 0x1234);
    EXPECT_EQ(root->getString(), "hi");
    EXPECT_EQ(root->getU32(), 0xFFFEFDFCu);

    auto children = root->getChildren();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0]->getU8(), 7);
    EXPECT_EQ(children[0]->getU8(), 0xFD);
    EXPECT_EQ(children[0]->getChildren().size(), 1u);
    EXPECT_TRUE(children[0]->getChildren()[0]->getChildren().empty());
}

TEST(BinaryTree, FailedReadsKeepThePositionAndNameTheRead)
{
    // Root: type 0 then the three data bytes 1 2 3.
    auto fs = memoryStream(std::string("\xFE\x00\x01\x02\x03\xFF", 6));
    auto root = fs->getBinaryTree();
    EXPECT_EQ(root->getU8(), 0);
    EXPECT_EQ(throwText([&] { root->getU32(); }), "BinaryTree: getU32 failed");
    EXPECT_EQ(root->getU8(), 1);
    EXPECT_EQ(throwText([&] { root->getU64(); }), "BinaryTree: getU64 failed");
    EXPECT_EQ(throwText([&] { root->getString(3); }),
              "BinaryTree: getString failed: string length exceeded buffer size.");
    root->seek(4); // exactly the data size
    EXPECT_EQ(throwText([&] { root->getU8(); }), "BinaryTree: getU8 failed");
    EXPECT_EQ(throwText([&] { root->seek(5); }), "BinaryTree: seek failed");
    root->seek(1);
    root->skipBytes(2);
    EXPECT_EQ(root->getU8(), 3);

    // Skips are counted in 64 bits: a length near 4 GiB fails instead of wrapping round to a
    // position behind the current one (a loader skipping by such lengths would never end).
    root->seek(2);
    EXPECT_EQ(throwText([&] { root->skipBytes(0xFFFFFFFBu); }), "BinaryTree: seek failed");
    EXPECT_EQ(throwText([&] { root->skipBytes(0xFFFFFFFFu); }), "BinaryTree: seek failed");
    EXPECT_EQ(throwText([&] { root->skipBytes(3); }), "BinaryTree: seek failed");
    EXPECT_EQ(root->getU8(), 2); // a failed skip leaves the position alone
    root->skipBytes(1);          // to the very end is allowed
    EXPECT_EQ(throwText([&] { root->getU8(); }), "BinaryTree: getU8 failed");
}

TEST(BinaryTree, StringForms)
{
    auto fs = memoryStream(std::string("\xFE\x00\x00\x00"
                                       "abc"
                                       "\xFF",
                                       8));
    auto root = fs->getBinaryTree();
    root->skipBytes(1);
    EXPECT_EQ(root->getString(), "");
    EXPECT_EQ(root->getString(3), "abc");

    auto out = OutputBinaryTree(memoryStream());
    EXPECT_NO_THROW(out.addString(std::string(65535, 'a')));
    auto fs2 = memoryStream();
    OutputBinaryTree out2(fs2);
    const auto before = fs2->size();
    EXPECT_EQ(throwText([&] { out2.addString(std::string(65536, 'a')); }), "too long string");
    EXPECT_EQ(fs2->size(), before);
}

TEST(BinaryTree, RefusesNonNodeStartAndRunawayNesting)
{
    auto bad = memoryStream(std::string("\x00", 1));
    EXPECT_EQ(throwText([&] { bad->getBinaryTree(); }), "failed to read node start (getBinaryTree): 0");

    // A crafted file of nested node starts must not recurse until the stack runs out.
    std::string deep = "\xFE\x01";
    deep += std::string(100000, '\xFE');
    auto fs = memoryStream(deep);
    auto root = fs->getBinaryTree();
    const std::string depthError = "BinaryTree: nodes nested deeper than " + std::to_string(BinaryTree::MaxDepth);
    EXPECT_EQ(throwText([&] { root->getU8(); }), depthError);
    EXPECT_EQ(throwText([&] { root->getChildren(); }), depthError);

    // Nesting within the limit that runs out of bytes is a read error, not the depth error.
    std::string shallow = "\xFE\x01";
    shallow += std::string(10, '\xFE');
    auto fs2 = memoryStream(shallow);
    auto root2 = fs2->getBinaryTree();
    const std::string readError = throwText([&] { root2->getU8(); });
    EXPECT_NE(readError, depthError);
    EXPECT_NE(readError, "no exception");
}
