/*
 * Builds a message body at the write position, then wraps it by prepending header fields in front
 * of it. Each field describes the message as it stands at that moment, so the order of calls
 * decides what it covers: padding and encryption come first, then the sequence number or checksum,
 * and the size or block count last. A reset is needed before the object can carry another message.
 */
#include "net/outputmessage.h"

#include <algorithm>

#include "net/netsettings.h"
#include "util/checksum.h"
#include "util/crypt.h"
#include "util/exception.h"

OutputMessage::OutputMessage() { reset(); }

void OutputMessage::reset()
{
    m_messageSize = 0;
    m_maxHeaderSize = g_netSettings.headerReserve();
    m_headerPos = m_maxHeaderSize;
    m_writePos = m_maxHeaderSize;
}

void OutputMessage::setBuffer(std::string_view bytes)
{
    reset();
    addBytes(bytes);
}

void OutputMessage::checkWrite(size_t bytes) const
{
    if (m_writePos + bytes > BUFFER_MAXSIZE)
        throw stdext::exception("OutputMessage max buffer size reached");
}

void OutputMessage::grow(uint32_t bytes)
{
    m_writePos += bytes;
    // A script may have moved the write position back; the message still never reaches
    // past the buffer.
    setMessageSize(m_messageSize + bytes);
}

void OutputMessage::setMessageSize(uint32_t size)
{
    m_messageSize = std::min<uint32_t>(size, BUFFER_MAXSIZE - m_headerPos);
}

// The position counts from the start of the array, reserve included; at BUFFER_MAXSIZE itself the
// next append of a byte throws.
void OutputMessage::setWritePos(uint32_t pos) { m_writePos = std::min<uint32_t>(pos, BUFFER_MAXSIZE); }

void OutputMessage::addString(std::string_view text)
{
    if (text.size() > BUFFER_MAXSIZE)
        throw stdext::exception("string length > {}", BUFFER_MAXSIZE);
    // Length and text are checked together, so a length is never written without its text. This
    // also rejects 65535 and 65536 bytes, so the uint16 cast below cannot truncate.
    checkWrite(2 + text.size());
    addU16(uint16_t(text.size()));
    std::copy(text.begin(), text.end(), m_buffer.begin() + m_writePos);
    grow(uint32_t(text.size()));
}

void OutputMessage::addBytes(std::string_view bytes)
{
    checkWrite(bytes.size());
    std::copy(bytes.begin(), bytes.end(), m_buffer.begin() + m_writePos);
    grow(uint32_t(bytes.size()));
}

void OutputMessage::addPaddingBytes(int count, uint8_t byte)
{
    if (count <= 0)
        return;
    checkWrite(size_t(count));
    std::fill_n(m_buffer.begin() + m_writePos, count, byte);
    grow(uint32_t(count));
}

void OutputMessage::encryptRsa()
{
    const int size = g_crypt.rsaGetSize();
    // The block is encrypted in place and ends at the write position, so that position must lie at
    // least one key size into the array.
    if (size <= 0 || m_messageSize < uint32_t(size) || m_writePos < uint32_t(size))
        throw stdext::exception("insufficient bytes in buffer to encrypt");
    if (!g_crypt.rsaEncrypt(m_buffer.data() + m_writePos - size, size))
        throw stdext::exception("rsa encryption failed");
}

template<typename T>
void OutputMessage::prependLE(T value)
{
    // The frame header never needs more than the reserve; a second framing of the same
    // message would, and must not write in front of the buffer.
    if (m_headerPos < sizeof(T))
        throw stdext::exception("OutputMessage header reserve exhausted");
    m_headerPos -= sizeof(T);
    for (size_t i = 0; i < sizeof(T); ++i)
        m_buffer[m_headerPos + i] = uint8_t(value >> (8 * i));
    m_messageSize += sizeof(T);
}

// The checksum is computed before prependLE moves the frame start, so it does not cover its own
// four bytes.
void OutputMessage::writeChecksum() { prependLE(stdext::adler32(m_buffer.data() + m_headerPos, m_messageSize)); }

void OutputMessage::writeSequence(uint32_t sequence) { prependLE(sequence); }

void OutputMessage::writeMessageSize() { prependLE(uint16_t(m_messageSize)); }

// The 4-byte field in front of the blocks is not counted: 28 bytes give (28 - 4) / 8 = 3, which
// the receiver turns back into 3 * 8 + 4 = 28.
void OutputMessage::writeBlockCount() { prependLE(uint16_t(m_messageSize >= 4 ? (m_messageSize - 4) / 8 : 0)); }

void OutputMessage::writePaddingAmount()
{
    // For 10 bytes the pad is 7 - 2 = 5, making 15, and the count byte makes 16; 15 bytes need no
    // padding.
    const uint8_t pad = 7 - (m_messageSize % 8);
    addPaddingBytes(pad, 0);
    prependLE(pad);
}
