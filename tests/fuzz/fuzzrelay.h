#pragma once

// A relay that stands in for the server's connection in the fuzz targets: a protocol connected
// through it counts as connected, and `packet` delivers the input's frames to it as if the relay
// had received them (no socket needed). One thread: the target's own.

#include <utility>

#include "net/transport.h"

struct FuzzRelay : RelayTransport
{
    bool isActive() const override { return true; }
    uint32_t addSession(uint16_t, PacketCallback onPacket, PacketCloseCallback) override
    {
        packet = std::move(onPacket);
        return 1;
    }
    void send(uint32_t, const PacketBuffer&) override {}
    void removeSession(uint32_t) override {}
    PacketCallback packet;
};
