// Texts of the Lua exception family.

#include "luatestenv.h"

namespace {

using LuaExceptionTest = LuaTest;

TEST_F(LuaExceptionTest, MessagesAndTraceLevels)
{
    g_lua.pushInteger(1); // the constructors leave the stack alone

    EXPECT_STREQ(LuaException("boom", -1).what(), "LUA ERROR:\nboom");
    const std::string traced = LuaException("boom", 0).what();
    EXPECT_TRUE(traced.starts_with("LUA ERROR: boom\nstack traceback:")) << traced;

    const struct
    {
        int expected, got;
        const char* text;
    } counts[] = {
        {-1, -1, "LUA ERROR: attempt to call a function with wrong number of arguments\n"},
        {2, -1, "LUA ERROR: attempt to call a function with wrong number of arguments\n"},
        {2, 3, "LUA ERROR: attempt to call a function with wrong number of arguments (expected 2, but got 3)\n"},
    };
    for (const auto& c : counts) {
        const std::string text = LuaBadNumberOfArgumentsException(c.expected, c.got).what();
        EXPECT_TRUE(text.starts_with(c.text)) << text;
    }

    const std::string cast = LuaBadValueCastException("nil", "int").what();
    EXPECT_TRUE(cast.starts_with("LUA ERROR: attempt to cast a 'nil' lua value to 'int'")) << cast;
    EXPECT_EQ(g_lua.stackSize(), 1);
}

TEST_F(LuaExceptionTest, CaughtAsTheSharedBases)
{
    const auto throwers = {+[] { throw LuaException("a"); }, +[] { throw LuaBadNumberOfArgumentsException(); },
                           +[] { throw LuaBadValueCastException("x", "y"); }};
    for (auto thrower : throwers) {
        EXPECT_THROW(thrower(), stdext::exception);
        EXPECT_THROW(thrower(), std::exception);
    }
    const LuaException original("copy me");
    const LuaException copy = original; // NOLINT
    EXPECT_STREQ(copy.what(), original.what());
}

} // namespace
