#include "game/protocol/packetrecorder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/runtime/clock.h"
#include "core/logging/logger.h"
#include "game/protocol/recordfile.h"
#include "net/inputmessage.h"
#include "net/outputmessage.h"

namespace {

// The stream's own buffer: a 1 KiB message makes a 2 KiB line.
constexpr size_t kFileBufferSize = 256 * 1024;

} // namespace

std::shared_ptr<PacketRecorder> PacketRecorder::open(std::string_view name)
{
    std::string reason;
    const auto path = RecordFile::resolve(name, reason);
    if (!path) {
        g_logger.error("Refusing to record to '{}': {}", name, reason);
        return nullptr;
    }
    std::error_code ignored; // the folder usually exists; opening the file tells what matters
    std::filesystem::create_directory(RecordFile::FOLDER, ignored);
    std::FILE* file = std::fopen(path->c_str(), "w");
    if (!file) {
        g_logger.error("Unable to open record file '{}': {}", path->string(), std::strerror(errno));
        return nullptr;
    }
    return std::make_shared<PacketRecorder>(file);
}

PacketRecorder::PacketRecorder(std::FILE* file) : m_startTime(g_clock.millis()), m_file(file)
{
    std::setvbuf(m_file, nullptr, _IOFBF, kFileBufferSize);
    m_line.reserve(4096);
}

PacketRecorder::~PacketRecorder()
{
    std::fclose(m_file);
}

void PacketRecorder::addOutputPacket(const OutputMessagePtr& message)
{
    if (m_loginPending || !message)
        return;
    const std::string_view bytes = message->getBuffer();
    write('>', reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void PacketRecorder::addInputPacket(const InputMessagePtr& message)
{
    if (!message)
        return;
    // The protocol has consumed the framing: the body runs from the read position.
    const int unread = message->getUnreadSize();
    if (unread > 0)
        write('<', message->getReadBuffer(), size_t(unread));
}

void PacketRecorder::write(char direction, const uint8_t* bytes, size_t size)
{
    if (size == 0)
        return;
    m_line.clear();
    RecordFile::append(m_line, direction, g_clock.millis() - m_startTime, bytes, size);
    std::fwrite(m_line.data(), 1, m_line.size(), m_file);
}
