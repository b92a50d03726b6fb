#pragma once

// Forward declarations and shared-pointer names of the network core, for headers that only
// pass these objects around.

#include <memory>

class InputMessage;
class OutputMessage;
class Connection;
class Protocol;
class RelayTransport;
class PacketRecorderBase;
class PacketPlayerBase;

using InputMessagePtr = std::shared_ptr<InputMessage>;
using OutputMessagePtr = std::shared_ptr<OutputMessage>;
using ConnectionPtr = std::shared_ptr<Connection>;
using ProtocolPtr = std::shared_ptr<Protocol>;
using PacketRecorderPtr = std::shared_ptr<PacketRecorderBase>;
using PacketPlayerPtr = std::shared_ptr<PacketPlayerBase>;
