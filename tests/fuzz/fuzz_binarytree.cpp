// Arbitrary bytes as a binary node tree file: every node is visited and its data read with
// each getter and skip the loaders use. Bad files end in stdext::exception, never a crash, a
// hang or unbounded recursion.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/resources/binarytree.h"
#include "core/resources/filestream.h"
#include "util/exception.h"

namespace {

void visit(const BinaryTreePtr& node, int depth, size_t& budget)
{
    if (depth > 64 || budget == 0)
        return;
    --budget;
    // The first data bytes pick what to read, the way a loader walks its attributes.
    for (int step = 0; step < 16; ++step) {
        try {
            const uint8_t op = node->getU8();
            switch (op % 8) {
                case 0: node->getU16(); break;
                case 1: node->getU32(); break;
                case 2: node->getU64(); break;
                case 3: node->getString(); break;
                case 4: node->getPoint(); break;
                case 5: node->skipBytes(node->getU32()); break;
                case 6: node->skipBytes(node->getU16()); break;
                case 7: node->getString(node->getU16()); break;
            }
        } catch (const stdext::exception&) {
            break;
        }
    }
    std::vector<BinaryTreePtr> children;
    try {
        children = node->getChildren();
    } catch (const stdext::exception&) {
        return;
    }
    for (const BinaryTreePtr& child : children)
        visit(child, depth + 1, budget);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto stream = std::make_shared<FileStream>("fuzz.bin", std::string_view(reinterpret_cast<const char*>(data), size));
    BinaryTreePtr root;
    try {
        root = stream->getBinaryTree();
    } catch (const stdext::exception&) {
        return 0;
    }
    size_t budget = 4096; // nodes visited per input
    visit(root, 0, budget);
    return 0;
}
