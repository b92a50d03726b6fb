/*
 * Keeps a received frame as a window in a fixed array, described by a frame start, a read position
 * and a size. Filling writes at the read position without moving it, so the framing code
 * alternates fills and reads: the two size bytes are filled and read, then the body lands right
 * behind them. The checksum and RSA steps work on what is still unread.
 */
#include "net/inputmessage.h"

#include <algorithm>
#include <cmath>

#include "net/netsettings.h"
#include "util/checksum.h"
#include "util/crypt.h"
#include "util/exception.h"

InputMessage::InputMessage() { reset(); }

void InputMessage::reset()
{
    m_messageSize = 0;
    m_maxHeaderSize = g_netSettings.headerReserve();
    m_headerPos = m_maxHeaderSize;
    m_readPos = m_maxHeaderSize;
}

void InputMessage::setHeaderSize(uint16_t size)
{
    // A script may pass any number: more than the reserve would put the frame in front of
    // the buffer.
    const uint32_t header = std::min<uint32_t>(size, m_maxHeaderSize);
    // With a reserve of 8 and a size of 6 the frame starts at 2; once 2 size bytes and a 4-byte
    // checksum are read, the body begins at 8.
    m_headerPos = m_maxHeaderSize - header;
    m_readPos = m_headerPos;
    // Moving the frame start changes the room behind it, so the size is clamped again.
    setMessageSize(m_messageSize);
}

void InputMessage::fillBuffer(const uint8_t* bytes, size_t count)
{
    if (m_readPos + count > BUFFER_MAXSIZE)
        throw stdext::exception("InputMessage max buffer size reached");
    if (count > 0)
        std::copy_n(bytes, count, m_buffer.data() + m_readPos);
    setMessageSize(m_messageSize + uint32_t(count));
}

void InputMessage::appendBytes(const uint8_t* bytes, size_t count)
{
    // Measured from the end of the message, unlike fillBuffer, so unread bytes are not
    // overwritten.
    const uint32_t end = m_headerPos + m_messageSize;
    if (end + count > BUFFER_MAXSIZE)
        throw stdext::exception("InputMessage max buffer size reached");
    if (count > 0)
        std::copy_n(bytes, count, m_buffer.data() + end);
    m_messageSize += uint32_t(count);
}

void InputMessage::setBuffer(std::string_view bytes)
{
    reset();
    fillBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void InputMessage::setMessageSize(uint32_t size)
{
    m_messageSize = std::min<uint32_t>(size, BUFFER_MAXSIZE - m_headerPos);
}

void InputMessage::skipBytes(uint16_t count)
{
    // Skipping past the end would leave a negative unread size for every later reader.
    checkRead(count);
    m_readPos += count;
}

void InputMessage::restoreView(uint32_t headerPos, uint32_t readPos, uint32_t messageSize)
{
    // The order matters: the size is clamped against the new frame start, and the read position
    // against both.
    m_headerPos = std::min<uint32_t>(headerPos, BUFFER_MAXSIZE);
    setMessageSize(messageSize);
    m_readPos = std::clamp<uint32_t>(readPos, m_headerPos, m_headerPos + m_messageSize);
}

void InputMessage::checkRead(uint32_t bytes) const
{
    // readPos never drops below headerPos: both move together in setHeaderSize and reads only
    // advance it.
    if (m_readPos - m_headerPos + bytes > m_messageSize || m_readPos + bytes > BUFFER_MAXSIZE)
        throw stdext::exception("InputMessage eof reached");
}

std::string InputMessage::getString()
{
    const uint16_t length = getU16();
    checkRead(length);
    std::string text(reinterpret_cast<const char*>(m_buffer.data() + m_readPos), length);
    m_readPos += length;
    return text;
}

double InputMessage::getDouble()
{
    checkRead(5);
    const uint8_t precision = getU8();
    const uint32_t raw = getU32();
    // The subtraction wraps as unsigned and then turns signed: raw 0x7FFFFFFE gives -1, which
    // precision 2 makes -0.01.
    const auto value = static_cast<int32_t>(raw - 0x7FFFFFFFu);
    if (precision == 2)
        return value / 100.0;
    return value / std::pow(10.0, precision);
}

bool InputMessage::readChecksum()
{
    const uint32_t received = getU32();
    const uint32_t end = m_headerPos + m_messageSize;
    const uint32_t computed = stdext::adler32(m_buffer.data() + m_readPos, end - m_readPos);
    return received == computed;
}

bool InputMessage::decryptRsa(int size)
{
    // Cast to unsigned, a negative size could wrap the sum in checkRead and pass.
    if (size < 0)
        throw stdext::exception("InputMessage eof reached");
    checkRead(uint32_t(size));
    if (!g_crypt.rsaDecrypt(m_buffer.data() + m_readPos, size))
        return false;
    return getU8() == 0;
}
