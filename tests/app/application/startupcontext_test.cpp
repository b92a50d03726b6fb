// The context the client starts the graphical application with.

#include <gtest/gtest.h>

#include <memory>

#include "app/application/client.h"
#include "game/values/gameconfig.h"
#include "support/resourcescope.h"

namespace {

// The graphics start with the context's sprite size, so the context must already carry the
// size the setup document states (the setup is otherwise read only by the client's init,
// after the graphics).
TEST(ClientStartupContext, CarriesTheSpriteSizeOfTheSetup)
{
    const support::ResourceScope files;
    files.write("data/setup.luml", "game\n  sprite-size: 64\n");
    g_gameConfig.reset();

    const ApplicationDrawEventsPtr drawEvents(&g_client, [](ApplicationDrawEvents*) {});
    const auto context = Client::makeStartupContext(drawEvents);
    EXPECT_EQ(context->getSpriteSize(), 64);
    EXPECT_EQ(context->getDrawEvents(), drawEvents);

    g_gameConfig.reset();
}

} // namespace
