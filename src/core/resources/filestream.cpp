#include "core/resources/filestream.h"

#include <cstring>
#include <limits>

#include <physfs.h>

#include "core/resources/binarytree.h"
#include "core/resources/resourcemanager.h"
#include "util/exception.h"
namespace {

const char* physfsErrorText()
{
    // Reading the code also clears it, so the text always belongs to the failing call.
    return PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
}

template<typename T>
T loadLE(const uint8_t* p)
{
    using U = std::make_unsigned_t<T>;
    U v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<U>(static_cast<U>(p[i]) << (8 * i));
    return static_cast<T>(v);
}

template<typename T>
void storeLE(uint8_t* p, T value)
{
    using U = std::make_unsigned_t<T>;
    const U v = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// PhysFS's typed calls per width and signedness; each returns non-zero on success.
int physfsRead(PHYSFS_File* f, uint8_t* v) { return PHYSFS_readBytes(f, v, 1) == 1; }
int physfsRead(PHYSFS_File* f, int8_t* v) { return PHYSFS_readBytes(f, v, 1) == 1; }
int physfsRead(PHYSFS_File* f, uint16_t* v) { return PHYSFS_readULE16(f, v); }
int physfsRead(PHYSFS_File* f, int16_t* v) { return PHYSFS_readSLE16(f, v); }
int physfsRead(PHYSFS_File* f, uint32_t* v) { return PHYSFS_readULE32(f, v); }
int physfsRead(PHYSFS_File* f, int32_t* v) { return PHYSFS_readSLE32(f, v); }
int physfsRead(PHYSFS_File* f, uint64_t* v)
{
    PHYSFS_uint64 t = 0;
    const int ok = PHYSFS_readULE64(f, &t);
    *v = t;
    return ok;
}
int physfsRead(PHYSFS_File* f, int64_t* v)
{
    PHYSFS_sint64 t = 0;
    const int ok = PHYSFS_readSLE64(f, &t);
    *v = t;
    return ok;
}

int physfsWrite(PHYSFS_File* f, uint8_t v) { return PHYSFS_writeBytes(f, &v, 1) == 1; }
int physfsWrite(PHYSFS_File* f, int8_t v) { return PHYSFS_writeBytes(f, &v, 1) == 1; }
int physfsWrite(PHYSFS_File* f, uint16_t v) { return PHYSFS_writeULE16(f, v); }
int physfsWrite(PHYSFS_File* f, int16_t v) { return PHYSFS_writeSLE16(f, v); }
int physfsWrite(PHYSFS_File* f, uint32_t v) { return PHYSFS_writeULE32(f, v); }
int physfsWrite(PHYSFS_File* f, int32_t v) { return PHYSFS_writeSLE32(f, v); }
int physfsWrite(PHYSFS_File* f, uint64_t v) { return PHYSFS_writeULE64(f, v); }
int physfsWrite(PHYSFS_File* f, int64_t v) { return PHYSFS_writeSLE64(f, v); }

} // namespace

FileStream::FileStream(std::string name, PHYSFS_File* handle, bool writeable)
    : m_name(std::move(name)), m_handle(handle), m_session(ResourceManager::fileSystemSession()), m_writeable(writeable)
{}

FileStream::FileStream(std::string name, std::string_view bytes)
    : m_name(std::move(name)), m_buffer(bytes.begin(), bytes.end()), m_caching(true)
{}

FileStream::~FileStream()
{
    try {
        close();
    } catch (const stdext::exception&) {
        // A failed close cannot be reported from here; the handle is left to PhysFS's deinit.
    }
}

PHYSFS_File* FileStream::liveHandle() const
{
    // After the file system was shut down its handles were freed with it.
    if (!m_handle || m_session != ResourceManager::fileSystemSession() || !PHYSFS_isInit())
        return nullptr;
    return m_handle;
}

void FileStream::throwError(std::string_view message, bool withPhysfsError) const
{
    std::string text = fmt::format("in file '{}': {}", m_name, message);
    if (withPhysfsError) {
        text += ": ";
        text += physfsErrorText();
    }
    throw stdext::exception(std::string_view(text));
}

void FileStream::requireHandle() const
{
    if (!liveHandle())
        throwError("file is closed");
}

void FileStream::cache()
{
    if (m_writeable) {
        m_caching = true;
        return;
    }
    PHYSFS_File* handle = liveHandle();
    if (!handle) {
        m_caching = true;
        return;
    }

    const PHYSFS_sint64 position = PHYSFS_tell(handle);
    const PHYSFS_sint64 length = PHYSFS_fileLength(handle);
    if (position < 0 || length < 0 || length > std::numeric_limits<int32_t>::max())
        throwError("unable to read file data", true);
    if (!PHYSFS_seek(handle, 0))
        throwError("unable to read file data", true);

    std::vector<uint8_t> buffer(static_cast<size_t>(length));
    const PHYSFS_sint64 got = PHYSFS_readBytes(handle, buffer.data(), buffer.size());
    if (got != length) {
        // A failed or short load keeps the stream in handle mode where it stood, so nothing
        // reads zeros that were never in the file.
        PHYSFS_seek(handle, static_cast<PHYSFS_uint64>(position));
        throwError("unable to read file data", true);
    }

    m_buffer = std::move(buffer);
    m_position = static_cast<uint32_t>(std::min<PHYSFS_sint64>(position, length));
    m_caching = true;
    PHYSFS_close(handle);
    m_handle = nullptr;
}

void FileStream::flush()
{
    if (!m_writeable)
        throwError("filestream is not writeable");
    PHYSFS_File* handle = liveHandle();
    if (!handle)
        return;
    if (m_caching) {
        if (!PHYSFS_seek(handle, 0))
            throwError("flush seek failed", true);
        const PHYSFS_sint64 wrote = PHYSFS_writeBytes(handle, m_buffer.data(), m_buffer.size());
        if (wrote < 0 || static_cast<size_t>(wrote) != m_buffer.size())
            throwError("flush write failed", true);
    }
    if (!PHYSFS_flush(handle))
        throwError("flush failed", true);
}

void FileStream::close()
{
    if (PHYSFS_File* handle = liveHandle()) {
        if (!PHYSFS_close(handle))
            throwError("close failed", true);
    }
    m_handle = nullptr;
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_position = 0;
}

uint32_t FileStream::tell()
{
    if (m_caching)
        return m_position;
    requireHandle();
    const PHYSFS_sint64 pos = PHYSFS_tell(m_handle);
    if (pos < 0)
        throwError("tell failed", true);
    return static_cast<uint32_t>(pos);
}

uint32_t FileStream::size()
{
    if (m_caching)
        return static_cast<uint32_t>(m_buffer.size());
    requireHandle();
    const PHYSFS_sint64 len = PHYSFS_fileLength(m_handle);
    if (len < 0)
        throwError("unable to get file size", true);
    return static_cast<uint32_t>(len);
}

void FileStream::seek(uint32_t position)
{
    if (m_caching) {
        if (position > m_buffer.size())
            throwError("seek failed");
        m_position = position;
        return;
    }
    requireHandle();
    if (!PHYSFS_seek(m_handle, position))
        throwError("seek failed", true);
}

void FileStream::skip(uint32_t count)
{
    const uint64_t target = uint64_t(tell()) + count;
    if (target > std::numeric_limits<uint32_t>::max())
        throwError("seek failed");
    seek(static_cast<uint32_t>(target));
}

bool FileStream::eof()
{
    if (m_caching)
        return m_position >= m_buffer.size();
    PHYSFS_File* handle = liveHandle();
    return !handle || PHYSFS_eof(handle);
}

template<typename T>
T FileStream::readLE()
{
    if (m_caching) {
        if (uint64_t(m_position) + sizeof(T) > m_buffer.size())
            throwError("read failed");
        const T v = loadLE<T>(m_buffer.data() + m_position);
        m_position += sizeof(T);
        return v;
    }
    requireHandle();
    T v{};
    if (!physfsRead(m_handle, &v))
        throwError("read failed", true);
    return v;
}

template<typename T>
void FileStream::writeLE(T v)
{
    if (m_caching) {
        const uint64_t end = uint64_t(m_position) + sizeof(T);
        if (end > std::numeric_limits<uint32_t>::max())
            throwError("write failed");
        if (m_buffer.size() < end)
            m_buffer.resize(end);
        storeLE<T>(m_buffer.data() + m_position, v);
        m_position += sizeof(T);
        return;
    }
    requireHandle();
    if (!physfsWrite(m_handle, v))
        throwError("write failed", true);
}

int32_t FileStream::read(void* destination, uint32_t itemSize, uint32_t count)
{
    if (m_caching) {
        if (itemSize == 0 || m_position >= m_buffer.size())
            return 0;
        const uint64_t fit = (m_buffer.size() - m_position) / itemSize;
        const uint64_t items = std::min<uint64_t>(fit, count);
        const uint64_t bytes = items * itemSize;
        if (bytes)
            std::memcpy(destination, m_buffer.data() + m_position, bytes);
        m_position += static_cast<uint32_t>(bytes);
        return static_cast<int32_t>(items);
    }
    requireHandle();
    const uint64_t bytes = uint64_t(itemSize) * count;
    if (bytes > uint64_t(std::numeric_limits<int32_t>::max()))
        throwError("read failed");
    const PHYSFS_sint64 got = PHYSFS_readBytes(m_handle, destination, bytes);
    if (got < 0)
        throwError("read failed", true);
    return static_cast<int32_t>(got);
}

void FileStream::write(const void* bytes, uint32_t count)
{
    if (m_caching) {
        const uint64_t end = uint64_t(m_position) + count;
        if (end > std::numeric_limits<uint32_t>::max())
            throwError("write failed");
        if (m_buffer.size() < end)
            m_buffer.resize(end);
        if (count)
            std::memcpy(m_buffer.data() + m_position, bytes, count);
        m_position = static_cast<uint32_t>(end);
        return;
    }
    requireHandle();
    const PHYSFS_sint64 wrote = PHYSFS_writeBytes(m_handle, bytes, count);
    if (wrote != PHYSFS_sint64(count))
        throwError("write failed", true);
}

uint8_t FileStream::getU8() { return readLE<uint8_t>(); }
uint16_t FileStream::getU16() { return readLE<uint16_t>(); }
uint32_t FileStream::getU32() { return readLE<uint32_t>(); }
uint64_t FileStream::getU64() { return readLE<uint64_t>(); }
int8_t FileStream::getI8() { return readLE<int8_t>(); }
int16_t FileStream::getI16() { return readLE<int16_t>(); }
int32_t FileStream::getI32() { return readLE<int32_t>(); }
int64_t FileStream::getI64() { return readLE<int64_t>(); }

std::string FileStream::getString()
{
    const uint16_t length = getU16();
    if (length == 0)
        return {};
    if (length >= MaxStringLength)
        throwError("[FileStream::getString] - Read failed because string is too big");

    if (m_caching) {
        if (uint64_t(m_position) + length > m_buffer.size())
            throwError("[FileStream::getString] - Read failed");
        std::string text(reinterpret_cast<const char*>(m_buffer.data() + m_position), length);
        m_position += length;
        return text;
    }
    requireHandle();
    std::string text(length, '\0');
    const PHYSFS_sint64 got = PHYSFS_readBytes(m_handle, text.data(), length);
    if (got != length)
        throwError("read failed", true);
    return text;
}

std::shared_ptr<BinaryTree> FileStream::getBinaryTree()
{
    const uint8_t byte = getU8();
    if (byte != 0xFE)
        throw stdext::exception("failed to read node start (getBinaryTree): {}", static_cast<unsigned>(byte));
    return std::make_shared<BinaryTree>(shared_from_this());
}

void FileStream::addU8(uint8_t v) { writeLE(v); }
void FileStream::addU16(uint16_t v) { writeLE(v); }
void FileStream::addU32(uint32_t v) { writeLE(v); }
void FileStream::addU64(uint64_t v) { writeLE(v); }
void FileStream::addI8(int8_t v) { writeLE(v); }
void FileStream::addI16(int16_t v) { writeLE(v); }
void FileStream::addI32(int32_t v) { writeLE(v); }
void FileStream::addI64(int64_t v) { writeLE(v); }

void FileStream::addString(std::string_view text)
{
    // The length field is 16 bits: a longer text would write a length that does not match
    // its bytes and corrupt everything after it.
    if (text.size() > std::numeric_limits<uint16_t>::max())
        throwError("[FileStream::addString] - Write failed because string is too big");
    addU16(static_cast<uint16_t>(text.size()));
    write(text.data(), static_cast<uint32_t>(text.size()));
}

void FileStream::startNode(uint8_t type)
{
    addU8(0xFE);
    addU8(type);
}

void FileStream::endNode() { addU8(0xFF); }
