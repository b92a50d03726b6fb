#pragma once

// Plays a record file (see recordfile.h) back through a protocol as if the server sent it
// again: the received messages go to the protocol at the pace they were recorded, the sent
// ones are read and not replayed. Logic-and-draw thread: the delivery passes are g_dispatcher
// events.
//
// A pass delivers, in file order, every message due within 1 ms of its recorded time counted
// from start(), and schedules the next pass for the first one not yet due (at most 2^31 - 1 ms
// ahead; the time arithmetic saturates, so hostile times cannot wrap). The first pass runs
// 50 ms after start(). The replay ends, with asio's end-of-file code, in the pass that empties
// the queue or when the client sends its logout (0x14); the end callback is called once.
// A message longer than an input message holds is skipped with an error line.

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>

#include "app/runtime/scheduledevent.h"
#include "net/transport.h"

class PacketPlayer : public PacketPlayerBase, public std::enable_shared_from_this<PacketPlayer>
{
public:
    // Milliseconds from start() to the first delivery pass.
    static constexpr int FIRST_PASS_DELAY = 50;

    PacketPlayer() = default;
    ~PacketPlayer() override;
    PacketPlayer(const PacketPlayer&) = delete;
    PacketPlayer& operator=(const PacketPlayer&) = delete;

    // Reads "records/<name>". A name that leaves the folder or a file that cannot be opened
    // logs one error and leaves the replay empty (it then ends in its first pass).
    void load(std::string_view name);
    // Reads the records of a text (what load does with the file's contents).
    void loadText(std::string_view text);

    void start(PacketCallback onPacket, PacketCloseCallback onClose) override;
    // 0x14 (the logout) ends the replay; any other message is dropped.
    void onOutputPacket(const OutputMessagePtr& message) override;
    // Cancels the pending pass; nothing is delivered after it.
    void stop();

    size_t pendingPackets() const { return m_packets.size(); }
    bool hasEnded() const { return m_ended; }

private:
    struct Packet
    {
        int64_t time;
        PacketBuffer bytes;
    };

    void deliverDuePackets();
    void schedule(int64_t delay);
    void finish();

    int64_t m_startTime = 0;
    ScheduledEventPtr m_event;
    std::deque<Packet> m_packets;
    PacketCallback m_onPacket;
    PacketCloseCallback m_onClose;
    bool m_ended = false;
};
