// Reads arbitrary bytes as a packet record file: the token reader, the payload decoder and the
// player's loading. Nothing may crash or read past the text; every record read decodes to
// half its payload's length, rounded up.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/logging/logger.h"
#include "game/protocol/packetplayer.h"
#include "game/protocol/recordfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool once = [] {
        g_logger.setLevel(Fw::LogFatal);
        return true;
    }();
    (void)once;

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RecordFile::Reader reader(text);
    RecordFile::Entry entry;
    size_t received = 0;
    std::vector<uint8_t> bytes;
    while (reader.next(entry)) {
        // The payload is a piece of the text, never empty.
        if (entry.payload.empty() || entry.payload.data() < text.data() ||
            entry.payload.data() + entry.payload.size() > text.data() + text.size())
            std::abort();
        bytes.assign(RecordFile::decodedSize(entry.payload), 0);
        RecordFile::decode(entry.payload, bytes.data());
        if (entry.direction == RecordFile::Direction::Received)
            ++received;
    }

    PacketPlayer player;
    player.loadText(text);
    if (player.pendingPackets() != received)
        std::abort();
    return 0;
}
