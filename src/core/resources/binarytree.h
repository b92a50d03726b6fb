#pragma once

// Tree-structured binary files: nested nodes of 0xFE <type> <data and children> 0xFF, where a
// data byte of 0xFD..0xFF is escaped by a 0xFD in front of it. BinaryTree reads one node
// lazily from a shared FileStream; OutputBinaryTree writes nodes. One thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/geometry.h"

class FileStream;
class BinaryTree;
using BinaryTreePtr = std::shared_ptr<BinaryTree>;

class BinaryTree
{
public:
    static constexpr uint8_t Escape = 0xFD;
    static constexpr uint8_t NodeStart = 0xFE;
    static constexpr uint8_t NodeEnd = 0xFF;
    // Deepest nesting the reader follows; a deeper (crafted) file is refused instead of
    // recursing until the stack runs out.
    static constexpr int MaxDepth = 256;

    // A node whose first byte after its start marker is at the stream's current position.
    explicit BinaryTree(std::shared_ptr<FileStream> stream);

    uint8_t getU8();
    uint16_t getU16();
    uint32_t getU32();
    uint64_t getU64();
    // length 0: the 16-bit length is read first.
    std::string getString(uint16_t length = 0);
    Point getPoint();

    void seek(uint32_t position);
    void skipBytes(uint32_t count);

    // One node per direct child, in file order; their data is read when first used.
    std::vector<BinaryTreePtr> getChildren();

private:
    void loadData();
    void skipNode(int depth);
    template<typename T>
    T readLE(const char* failure);

    std::shared_ptr<FileStream> m_stream;
    std::vector<uint8_t> m_data;
    uint32_t m_pos = 0xFFFFFFFF; // 0xFFFFFFFF: data not read yet
    uint32_t m_start = 0;
};

class OutputBinaryTree
{
public:
    // Starts the root node (0xFE, type 0); the caller ends it with endNode().
    explicit OutputBinaryTree(std::shared_ptr<FileStream> stream);

    void startNode(uint8_t type);
    void endNode();

    void addU8(uint8_t v);
    void addU16(uint16_t v);
    void addU32(uint32_t v);
    void addString(std::string_view text);
    void addPoint(const Point& point);
    void addPosition(uint16_t x, uint16_t y, uint8_t z);

    // Each byte, preceded by the escape byte when it could be taken for a marker.
    void write(const uint8_t* bytes, size_t count);

private:
    std::shared_ptr<FileStream> m_stream;
};
