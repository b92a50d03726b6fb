#pragma once

// One game message being built, then framed in place. Thread: logic-and-draw thread only.
//
// Buffer layout: a fixed 64 KiB array. The body is appended from the end of the header
// reserve (maxHeaderSize bytes: 8 below client version 1405, 7 from it on); the framing
// prepends its header fields into the reserve by moving headerPos down, so the body is never
// moved. The bytes to send are buffer[headerPos, headerPos + messageSize).
// Integers are little-endian; a string is a uint16 length and that many bytes.
//
// Every position and size stays inside the array whatever a script passes: the setters clamp,
// appends are bounds-checked and throw stdext::exception without writing anything.

#include <array>
#include <cstdint>
#include <string_view>

#include "lua/luaobject.h"
#include "net/declarations.h"

class OutputMessage : public LuaObject
{
public:
    static constexpr uint32_t BUFFER_MAXSIZE = 65536;

    OutputMessage();

    static OutputMessagePtr create() { return std::make_shared<OutputMessage>(); }

    // Empties the message; the header reserve is taken again from the client version.
    void reset();
    void setBuffer(std::string_view bytes);

    void addU8(uint8_t value) { addLE(value); }
    void addU16(uint16_t value) { addLE(value); }
    void addU32(uint32_t value) { addLE(value); }
    void addU64(uint64_t value) { addLE(value); }
    void addString(std::string_view text);
    void addBytes(std::string_view bytes);
    void addPaddingBytes(int count, uint8_t byte = 0);

    // Encrypts the last RSA-key-size bytes before the write position with the public key.
    void encryptRsa();

    std::string_view getBuffer() const
    {
        return {reinterpret_cast<const char*>(m_buffer.data() + m_headerPos), m_messageSize};
    }
    uint32_t getMessageSize() const { return m_messageSize; }
    void setMessageSize(uint32_t size);
    uint32_t getWritePos() const { return m_writePos; }
    void setWritePos(uint32_t pos);

    // ---- frame header fields, prepended in front of the message ----
    void writeChecksum();
    void writeSequence(uint32_t sequence);
    void writeMessageSize();
    void writeBlockCount();
    // Pads the message to 8k + 7 bytes and prepends the pad count, so that the count byte and
    // the message fill whole 8-byte blocks.
    void writePaddingAmount();

    // ---- native views ----
    uint8_t getMaxHeaderSize() const { return m_maxHeaderSize; }
    uint32_t getHeaderPos() const { return m_headerPos; }
    int getHeaderSize() const { return int(m_maxHeaderSize) - int(m_headerPos); }
    uint8_t* getHeaderBuffer() { return m_buffer.data() + m_headerPos; }
    uint8_t* getWriteBuffer() { return m_buffer.data() + m_writePos; }
    uint8_t* getDataBuffer() { return m_buffer.data() + m_maxHeaderSize; }

private:
    // Throws "OutputMessage max buffer size reached" unless `bytes` more fit.
    void checkWrite(size_t bytes) const;
    void grow(uint32_t bytes);

    template<typename T>
    void addLE(T value)
    {
        checkWrite(sizeof(T));
        for (size_t i = 0; i < sizeof(T); ++i)
            m_buffer[m_writePos + i] = uint8_t(value >> (8 * i));
        grow(sizeof(T));
    }

    template<typename T>
    void prependLE(T value);

    uint8_t m_maxHeaderSize = 0;
    uint32_t m_headerPos = 0;
    uint32_t m_writePos = 0;
    uint32_t m_messageSize = 0;
    std::array<uint8_t, BUFFER_MAXSIZE> m_buffer;
};
