#pragma once

// Scripts of a real client that logs in to the scripted game server. Apart from clientrun.h,
// which files that include the X headers (whose macros clash with the server's names) also use.

#include <string>

#include "clientrun.h"
#include "support/game_testserver.h"

namespace clientrun {

// The script of a client that logs in to the scripted game server: the test RSA key put in for
// @N@ and @E@, the profile's client and protocol versions for @CLIENT@ and @PROTOCOL@, and its
// features for @FEATURES@ (the body of a Lua list).
inline std::string withProfile(std::string script, const gametest::Profile& profile)
{
    const auto& key = gametest::rsaTestKey();
    std::string features;
    for (const uint8_t f : profile.features)
        features += std::to_string(f) + ", ";
    script = withValue(script, "@N@", key.n);
    script = withValue(script, "@E@", key.e);
    script = withValue(script, "@CLIENT@", std::to_string(profile.clientVersion));
    script = withValue(script, "@PROTOCOL@", std::to_string(profile.protocolVersion));
    return withValue(script, "@FEATURES@", features);
}

} // namespace clientrun
