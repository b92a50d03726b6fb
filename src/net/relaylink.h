#pragma once

// What a relay session needs of a link to one relay server, and the set of running links the
// sessions choose from. Thread: the relay thread only (the set is not locked).

#include <cstdint>
#include <memory>
#include <set>

#include "net/transport.h"

class RelayLink
{
public:
    virtual ~RelayLink() = default;

    // A pong has arrived on the current connection and the link was not terminated.
    virtual bool isReady() const = 0;
    // Priority plus the last round trip; lower ranks better. Signed and 64-bit, so no priority
    // a script can give wraps.
    virtual int64_t getScore() const = 0;
    // The open-session and close-session frames.
    virtual void addSession(uint32_t sessionId, uint16_t port) = 0;
    virtual void removeSession(uint32_t sessionId) = 0;
    // Queues one whole frame; a link that is not connected drops it.
    virtual void send(const PacketBuffer& frame) = 0;
};

using RelayLinkPtr = std::shared_ptr<RelayLink>;

// Every started and not yet terminated link, ordered by address.
std::set<RelayLinkPtr>& runningRelayLinks();
