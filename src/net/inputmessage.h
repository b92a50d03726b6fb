#pragma once

// One received game message, read field by field. Thread: logic-and-draw thread only.
//
// Buffer layout: a fixed 64 KiB array. The protocol fills one frame starting at headerPos;
// the frame header fields lie in front of the header reserve (maxHeaderSize bytes: 8 below
// client version 1405, 7 from it on), the body after it. The message is
// buffer[headerPos, headerPos + messageSize); readPos is the next byte to read.
// Integers are little-endian; a string is a uint16 length and that many bytes.
//
// Every position and size stays inside the array whatever a script passes: the setters clamp,
// reads and fills are bounds-checked and throw stdext::exception without consuming anything.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "lua/luaobject.h"
#include "net/declarations.h"

class InputMessage : public LuaObject
{
public:
    static constexpr uint32_t BUFFER_MAXSIZE = 65536;

    InputMessage();

    static InputMessagePtr create() { return std::make_shared<InputMessage>(); }

    // Empties the message; the header reserve is taken again from the client version.
    void reset();
    // Places the frame start `size` bytes in front of the end of the header reserve (clamped
    // to the reserve) and reads from there.
    void setHeaderSize(uint16_t size);
    // Appends bytes at the read position (the read position stays).
    void fillBuffer(const uint8_t* bytes, size_t count);
    // The text becomes the whole message, read from its first byte.
    void setBuffer(std::string_view bytes);

    uint8_t getU8() { return getLE<uint8_t>(); }
    uint16_t getU16() { return getLE<uint16_t>(); }
    uint32_t getU32() { return getLE<uint32_t>(); }
    uint64_t getU64() { return getLE<uint64_t>(); }
    std::string getString();
    // A uint8 precision and a uint32 value biased by 0x7FFFFFFF.
    double getDouble();

    uint8_t peekU8() { return peekLE<uint8_t>(); }
    uint16_t peekU16() { return peekLE<uint16_t>(); }
    uint32_t peekU32() { return peekLE<uint32_t>(); }
    uint64_t peekU64() { return peekLE<uint64_t>(); }

    // Past the end of the message it throws "InputMessage eof reached" and skips nothing.
    void skipBytes(uint16_t count);

    bool eof() const { return m_readPos - m_headerPos >= m_messageSize; }
    int getReadSize() const { return int(m_readPos) - int(m_headerPos); }
    int getUnreadSize() const { return int(m_headerPos + m_messageSize) - int(m_readPos); }
    uint32_t getMessageSize() const { return m_messageSize; }
    // Clamped so that the message never reaches past the buffer.
    void setMessageSize(uint32_t size);
    // The bytes of the message, header fields included.
    std::string_view getBuffer() const
    {
        return {reinterpret_cast<const char*>(m_buffer.data() + m_headerPos), m_messageSize};
    }

    // Reads a uint32; true when it equals the Adler-32 of the bytes still unread after it.
    bool readChecksum();
    // Decrypts `size` bytes at the read position with the RSA private key, then reads one
    // byte: true when it is 0. False, with nothing consumed, when the key cannot decrypt
    // the block (a block that was not decrypted must never be read as one).
    bool decryptRsa(int size);

    // ---- native views for the framing layer ----
    uint8_t getMaxHeaderSize() const { return m_maxHeaderSize; }
    uint32_t getHeaderPos() const { return m_headerPos; }
    uint32_t getReadPos() const { return m_readPos; }
    // Header bytes consumed in front of the reserve's end (maxHeaderSize - headerPos).
    int getHeaderSize() const { return int(m_maxHeaderSize) - int(m_headerPos); }
    uint8_t* getHeaderBuffer() { return m_buffer.data() + m_headerPos; }
    uint8_t* getReadBuffer() { return m_buffer.data() + m_readPos; }
    uint8_t* getDataBuffer() { return m_buffer.data() + m_maxHeaderSize; }
    // Appends bytes at the end of the message (the read position stays).
    void appendBytes(const uint8_t* bytes, size_t count);
    // Puts back a view taken earlier (the frame start, the read position and the size), clamped
    // so that the message stays in the buffer and the read position inside the message.
    void restoreView(uint32_t headerPos, uint32_t readPos, uint32_t messageSize);
    // Sets the message size so that exactly `count` bytes remain unread (clamped).
    void setUnreadSize(uint32_t count) { setMessageSize(m_readPos - m_headerPos + count); }

private:
    // Throws "InputMessage eof reached" unless `bytes` more can be read.
    void checkRead(uint32_t bytes) const;

    template<typename T>
    T peekLE() const
    {
        checkRead(sizeof(T));
        T value = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            value |= T(m_buffer[m_readPos + i]) << (8 * i);
        return value;
    }

    template<typename T>
    T getLE()
    {
        const T value = peekLE<T>();
        m_readPos += sizeof(T);
        return value;
    }

    uint8_t m_maxHeaderSize = 0;
    uint32_t m_headerPos = 0;
    uint32_t m_readPos = 0;
    uint32_t m_messageSize = 0;
    std::array<uint8_t, BUFFER_MAXSIZE> m_buffer{};
};
