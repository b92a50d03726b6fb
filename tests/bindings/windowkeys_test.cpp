// Key codes reach the window's key table only when the Lua integer itself is a key code: a
// number that would narrow onto another key (321 is 65 in a byte) changes nothing.

#include <gtest/gtest.h>

#include <string>

#include "app/application/graphicalapplication.h"
#include "appregistration.h"
#include "lua/luainterface.h"
#include "platform/window/platformwindow.h"

namespace {


class WindowKeyBindings : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_lua.init();
        Registration::registerAll();
    }
    static void TearDownTestSuite() { g_lua.terminate(); }
};

TEST_F(WindowKeyBindings, SetKeyDelayTakesOnlyKeyCodes)
{
    struct Case
    {
        std::string call;
        int key;      // the entry to look at
        int expected; // its delay afterwards
    };
    const Case cases[] = {
        {"g_window.setKeyDelay(65, 7)", 65, 7},    {"g_window.setKeyDelay(321, 5)", 65, 7},   // 321 & 0xff == 65
        {"g_window.setKeyDelay(-191, 5)", 65, 7},                                             // -191 & 0xff == 65
        {"g_window.setKeyDelay(151, 5)", 150, 30}, {"g_window.setKeyDelay(406, 5)", 150, 30}, // 406 & 0xff == 150
        {"g_window.setKeyDelay(150, 9)", 150, 9},  {"g_window.setKeyDelay(0, 11)", 0, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        g_lua.evaluateExpression("(function() " + c.call + " return true end)()");
        EXPECT_TRUE(g_lua.popBoolean());
        EXPECT_EQ(int(g_window->getKeyState(uint8_t(c.key)).delay), c.expected);
    }
    for (const int key : {0, 65, 150})
        g_window->setKeyDelay(uint8_t(key), 30);
}

} // namespace
