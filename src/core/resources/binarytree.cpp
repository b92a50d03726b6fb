#include "core/resources/binarytree.h"

#include "core/resources/filestream.h"
#include "util/exception.h"

BinaryTree::BinaryTree(std::shared_ptr<FileStream> stream) : m_stream(std::move(stream)) { m_start = m_stream->tell(); }

void BinaryTree::loadData()
{
    if (m_pos != 0xFFFFFFFF)
        return;
    m_pos = 0;
    m_stream->seek(m_start);
    // From here on the node counts as read, with whatever bytes were gathered if the
    // stream ends early (its own read error reaches the caller).
    while (true) {
        const uint8_t byte = m_stream->getU8();
        if (byte == Escape)
            m_data.push_back(m_stream->getU8());
        else if (byte == NodeStart)
            skipNode(1);
        else if (byte == NodeEnd)
            break;
        else
            m_data.push_back(byte);
    }
}

void BinaryTree::skipNode(int depth)
{
    if (depth > MaxDepth)
        throw stdext::exception("BinaryTree: nodes nested deeper than {}", MaxDepth);
    while (true) {
        const uint8_t byte = m_stream->getU8();
        if (byte == Escape)
            m_stream->getU8();
        else if (byte == NodeStart)
            skipNode(depth + 1);
        else if (byte == NodeEnd)
            return;
    }
}

std::vector<BinaryTreePtr> BinaryTree::getChildren()
{
    std::vector<BinaryTreePtr> children;
    m_stream->seek(m_start);
    while (true) {
        const uint8_t byte = m_stream->getU8();
        if (byte == Escape) {
            m_stream->getU8();
        } else if (byte == NodeStart) {
            children.push_back(std::make_shared<BinaryTree>(m_stream));
            skipNode(1);
        } else if (byte == NodeEnd) {
            break;
        }
    }
    return children;
}

template<typename T>
T BinaryTree::readLE(const char* failure)
{
    loadData();
    if (m_data.size() < static_cast<size_t>(m_pos) + sizeof(T))
        throw stdext::exception(std::string_view(failure));
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<T>(m_data[m_pos + i]) << (8 * i);
    m_pos += sizeof(T);
    return value;
}

uint8_t BinaryTree::getU8() { return readLE<uint8_t>("BinaryTree: getU8 failed"); }
uint16_t BinaryTree::getU16() { return readLE<uint16_t>("BinaryTree: getU16 failed"); }
uint32_t BinaryTree::getU32() { return readLE<uint32_t>("BinaryTree: getU32 failed"); }
uint64_t BinaryTree::getU64() { return readLE<uint64_t>("BinaryTree: getU64 failed"); }

std::string BinaryTree::getString(uint16_t length)
{
    loadData();
    size_t len = length;
    if (len == 0)
        len = getU16();
    if (m_data.size() < static_cast<size_t>(m_pos) + len)
        throw stdext::exception(std::string_view("BinaryTree: getString failed: string length exceeded buffer size."));
    std::string text(reinterpret_cast<const char*>(m_data.data()) + m_pos, len);
    m_pos += static_cast<uint32_t>(len);
    return text;
}

Point BinaryTree::getPoint()
{
    Point point;
    point.x = getU8();
    point.y = getU8();
    return point;
}

void BinaryTree::seek(uint32_t position)
{
    loadData();
    if (m_data.size() < position)
        throw stdext::exception(std::string_view("BinaryTree: seek failed"));
    m_pos = position;
}

void BinaryTree::skipBytes(uint32_t count)
{
    loadData();
    // In 64 bits: a length near 4 GiB must not wrap round to a position behind the current one.
    const uint64_t target = uint64_t(m_pos) + count;
    if (target > m_data.size())
        throw stdext::exception(std::string_view("BinaryTree: seek failed"));
    m_pos = uint32_t(target);
}

OutputBinaryTree::OutputBinaryTree(std::shared_ptr<FileStream> stream) : m_stream(std::move(stream)) { startNode(0); }

void OutputBinaryTree::startNode(uint8_t type)
{
    m_stream->addU8(BinaryTree::NodeStart);
    write(&type, 1);
}

void OutputBinaryTree::endNode() { m_stream->addU8(BinaryTree::NodeEnd); }

void OutputBinaryTree::addU8(uint8_t v) { write(&v, 1); }

void OutputBinaryTree::addU16(uint16_t v)
{
    const uint8_t bytes[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    write(bytes, 2);
}

void OutputBinaryTree::addU32(uint32_t v)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
    write(bytes, 4);
}

void OutputBinaryTree::addString(std::string_view text)
{
    if (text.size() > 0xFFFF)
        throw stdext::exception(std::string_view("too long string"));
    addU16(static_cast<uint16_t>(text.size()));
    write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void OutputBinaryTree::addPoint(const Point& point)
{
    addU8(static_cast<uint8_t>(point.x));
    addU8(static_cast<uint8_t>(point.y));
}

void OutputBinaryTree::addPosition(uint16_t x, uint16_t y, uint8_t z)
{
    addU16(x);
    addU16(y);
    addU8(z);
}

void OutputBinaryTree::write(const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] >= BinaryTree::Escape)
            m_stream->addU8(BinaryTree::Escape);
        m_stream->addU8(bytes[i]);
    }
}
