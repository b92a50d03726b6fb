#pragma once

// One open file of the virtual file system, read or written as typed little-endian values.
// Used by one thread at a time (loaders run on the logic thread or on pool threads, each with
// its own streams); always held through std::shared_ptr.
//
// Two modes: handle mode, where every call goes to the PhysFS handle, and memory mode
// (cache()), where a read stream loads the whole file once and drops its handle, and a write
// stream collects its bytes in memory and writes them out in one piece on flush().

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct PHYSFS_File;
class BinaryTree;

class FileStream;
using FileStreamPtr = std::shared_ptr<FileStream>;

class FileStream : public std::enable_shared_from_this<FileStream>
{
public:
    // Handle mode over an open PhysFS handle; the stream owns the handle from now on.
    FileStream(std::string name, PHYSFS_File* handle, bool writeable);
    // Memory mode from the start over a copy of the bytes; no handle, not writeable.
    FileStream(std::string name, std::string_view bytes);
    ~FileStream();

    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    void cache();
    void flush();
    void close();

    uint32_t tell();
    uint32_t size();
    void seek(uint32_t position);
    void skip(uint32_t count);
    bool eof();

    // Copies up to count items of itemSize bytes. Handle mode returns the bytes PhysFS
    // delivered, memory mode the whole items copied (the sound decoder relies on both).
    int32_t read(void* destination, uint32_t itemSize, uint32_t count);
    void write(const void* bytes, uint32_t count);

    uint8_t getU8();
    uint16_t getU16();
    uint32_t getU32();
    uint64_t getU64();
    int8_t getI8();
    int16_t getI16();
    int32_t getI32();
    int64_t getI64();
    // 16-bit length followed by the bytes; at most 8191 bytes.
    std::string getString();
    // Consumes the node-start byte 0xFE and hands the node to a BinaryTree over this stream.
    std::shared_ptr<BinaryTree> getBinaryTree();

    void addU8(uint8_t v);
    void addU16(uint16_t v);
    void addU32(uint32_t v);
    void addU64(uint64_t v);
    void addI8(int8_t v);
    void addI16(int16_t v);
    void addI32(int32_t v);
    void addI64(int64_t v);
    // 16-bit length followed by the bytes; a text longer than 65535 bytes is refused.
    void addString(std::string_view text);

    // Binary node-tree markers: 0xFE type ... 0xFF.
    void startNode(uint8_t type);
    void endNode();

    const std::string& name() const { return m_name; }
    bool isWriteable() const { return m_writeable; }
    bool isCaching() const { return m_caching; }

    static constexpr uint32_t MaxStringLength = 8192; // exclusive

private:
    [[noreturn]] void throwError(std::string_view message, bool withPhysfsError = false) const;
    PHYSFS_File* liveHandle() const;
    template<typename T>
    T readLE();
    template<typename T>
    void writeLE(T v);
    void requireHandle() const;

    std::string m_name;
    PHYSFS_File* m_handle = nullptr;
    // The file-system session the handle belongs to: a handle from a session that was shut
    // down (and perhaps started again) is gone and must never reach PhysFS.
    uint64_t m_session = 0;
    std::vector<uint8_t> m_buffer;
    uint32_t m_position = 0;
    bool m_writeable = false;
    bool m_caching = false;
};
