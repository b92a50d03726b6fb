// The map widget's "drawSelf" called from a script: it frames the map area and cuts it out of
// the user-interface layer only while that pool is being filled. Called at any other time (no
// pool selected, or a script run during the fill of another pool, as the map's own pass raises
// events) it leaves every pool as it was, while the user-interface fill still gets the frame.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "appregistration.h"
#include "bindings/bindings.h"
#include "game/view/uimap.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "lua/luainterface.h"
#include "support/luachunks.h"

namespace {

constexpr int kPoolCount = int(DrawPoolType::Last);

// Everything queued in the pool's lists (only a hand-over empties them).
size_t queued(DrawPoolType type)
{
    size_t n = 0;
    for (int order = 0; order < int(DrawOrder::LastDrawOrder); ++order)
        n += g_drawPool.get(type)->getObjects(DrawOrder(order)).size();
    return n;
}

class UIMapDrawSelf : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_lua.init();
        Registration::registerAll();
        registerUIMapClass();
        g_drawPool.init();
        m_map = std::make_shared<UIMap>();
        m_map->setRect(Rect(10, 10, 200, 150));
        g_lua.pushObject(m_map);
        g_lua.setGlobal("map");
    }
    void TearDown() override
    {
        g_drawPool.select(DrawPoolType::Last);
        m_map.reset();
        g_lua.terminate();
        g_drawPool.terminate();
    }

    // Selects `filling` on this thread, runs the script's call and answers what each pool got
    // from it (a fill's lists are only emptied by the hand-over, so the counts only grow).
    static std::vector<size_t> callWhileFilling(DrawPoolType filling, int pane)
    {
        std::vector<size_t> before;
        for (int i = 0; i < kPoolCount; ++i)
            before.push_back(queued(DrawPoolType(i)));
        g_drawPool.select(filling);
        luachunks::run("map:drawSelf(" + std::to_string(pane) + ")");
        g_drawPool.select(DrawPoolType::Last);
        std::vector<size_t> added;
        for (int i = 0; i < kPoolCount; ++i)
            added.push_back(queued(DrawPoolType(i)) - before[size_t(i)]);
        return added;
    }

    std::shared_ptr<UIMap> m_map;
};

} // namespace

TEST_F(UIMapDrawSelf, AScriptCallOutsideTheInterfaceFillChangesNoPool)
{
    const int foreground = int(DrawPoolType::Foreground);
    struct Case
    {
        DrawPoolType filling;
        int pane;
    };
    const Case cases[] = {
        {DrawPoolType::Last, foreground},
        {DrawPoolType::Map, foreground},
        {DrawPoolType::CreatureInformation, foreground},
        {DrawPoolType::Light, foreground},
        {DrawPoolType::ForegroundMap, foreground},
        {DrawPoolType::Map, int(DrawPoolType::Map)},
        {DrawPoolType::Foreground, int(DrawPoolType::Map)},
        {DrawPoolType::Foreground, int(DrawPoolType::Light)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("filling " + std::to_string(int(c.filling)) + ", pane " + std::to_string(c.pane));
        EXPECT_EQ(callWhileFilling(c.filling, c.pane), std::vector<size_t>(kPoolCount, 0));
    }
}

TEST_F(UIMapDrawSelf, TheInterfaceFillGetsTheFrameAndTheCutOut)
{
    const std::vector<size_t> added = callWhileFilling(DrawPoolType::Foreground, int(DrawPoolType::Foreground));
    for (int i = 0; i < kPoolCount; ++i) {
        if (DrawPoolType(i) == DrawPoolType::Foreground)
            EXPECT_GT(added[size_t(i)], 0u);
        else
            EXPECT_EQ(added[size_t(i)], 0u) << "pool " << i;
    }
}
