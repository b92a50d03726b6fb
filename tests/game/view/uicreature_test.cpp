// The creature widget without GL: style attributes make its private creature, the direction
// and size rules, and what it puts back on a shown game creature (only before a fill, never
// during it; a refused outfit only once something changed).

#include <gtest/gtest.h>

#include <array>

#include "game/state/localplayer.h"
#include "game/thingtexturetestenv.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "game/things/creature.h"
#include "game/view/uicreature.h"
#include "graphics/paintershaderprogram.h"
#include "graphics/shadermanager.h"
#include "luml/lumldocument.h"
#include "luml/lumlnode.h"
#include "support/glcontext.h"

namespace {

using thingfile::Group;

// Fixture with the creature classes bound to Lua and a small set of looks loaded, so that outfits
// with ids 1 to 130 are accepted and a larger one such as 999 is refused. Its two static helpers
// build an outfit and apply a style written as text.
class UICreatureTest : public ThingTextureEnv
{
protected:
    void SetUp() override
    {
        ThingTextureEnv::SetUp();
        // The registrations run from base to derived, since each one names its parent class.
        g_lua.registerBoundClass<AttachableObject, LuaObject>();
        g_lua.registerBoundClass<Thing, AttachableObject>();
        g_lua.registerBoundClass<Creature, Thing>();
        g_lua.registerBoundClass<Monster, Creature>();
        g_lua.registerBoundClass<Npc, Creature>();
        g_lua.registerBoundClass<Player, Creature>();
        g_lua.registerBoundClass<LocalPlayer, Player>();
        // Creature look types 1 to 130, one layer facing four ways.
        thingfile::File file;
        file.items = {record(Group{})};
        Group g;
        // The four patterns are the four directions, so the group needs four sprite entries. All
        // of them name sprite 1, the single white sprite loaded below, because the tests look at
        // state and not at pixels.
        g.patternX = 4;
        g.sprites.assign(4, 1);
        for (int i = 0; i < 130; ++i)
            file.creatures.push_back(record(g));
        loadAssets({spritefile::solid(32, 255, 255, 255)}, file);
    }

    // The category is set along with the id, because the id counts within the creature looks
    // loaded by SetUp.
    static Outfit look(uint16_t id)
    {
        Outfit outfit;
        outfit.setCategory(ThingCategoryCreature);
        outfit.setId(id);
        return outfit;
    }

    static void style(UICreature& widget, const std::string& body)
    {
        // The body becomes the content of a node named S, so its lines must be indented by two
        // spaces. The parsed document is only a root; the style itself is its first child.
        widget.applyStyle(LUMLDocument::parseString("S\n" + body)->children().front());
    }
};

TEST_F(UICreatureTest, OutfitStylesMakeAPrivateCreature)
{
    UICreature byId;
    // 130 is the last look loaded, so this also checks the upper end of the valid ids.
    style(byId, "  outfit-id: 130\n");
    ASSERT_TRUE(byId.getCreature());
    EXPECT_EQ(byId.getCreature()->getOutfit().getId(), 130);
    EXPECT_EQ(byId.getCreature()->getOutfit().getCategory(), ThingCategoryCreature);
    EXPECT_EQ(byId.getDirection(), 2) << "facing south";

    UICreature byHead;
    style(byHead, "  outfit-id: 3\n  outfit-head: 95\n  outfit-direction: 1\n");
    ASSERT_TRUE(byHead.getCreature());
    EXPECT_EQ(byHead.getOutfit().getHead(), 95);
    EXPECT_EQ(byHead.getOutfit().getId(), 3);
    EXPECT_EQ(byHead.getDirection(), 2) << "the style's direction waits for the next outfit";
    // The direction 1 kept from the style is applied now, when the widget gets another outfit.
    byHead.setOutfit(look(4));
    EXPECT_EQ(byHead.getDirection(), 1);
}

TEST_F(UICreatureTest, DirectionIsTheCreaturesOrNone)
{
    UICreature widget;
    // The widget keeps the 3 although it has no creature to turn; the creature made by the next
    // outfit then faces that way. Until then getDirection answers 8.
    widget.setDirection(3);
    EXPECT_EQ(widget.getDirection(), 8) << "no creature, no direction";
    widget.setOutfit(look(1));
    EXPECT_EQ(widget.getDirection(), 3);
    widget.setDirection(200);
    EXPECT_EQ(widget.getDirection(), 3) << "a direction past the last is ignored by the creature";
    widget.setCreature(nullptr);
    EXPECT_EQ(widget.getDirection(), 8);
}

TEST_F(UICreatureTest, CreatureSizeMakesTheWidgetSquareExceptZero)
{
    const auto widget = std::make_shared<UICreature>();
    widget->setRect(Rect(Point(10, 20), Size(100, 50)));
    // The top left corner stays and both sides become the size: 100 x 50 at (10, 20) turns into 64
    // x 64 at (10, 20).
    widget->setCreatureSize(64);
    EXPECT_EQ(widget->getRect(), Rect(Point(10, 20), Size(64, 64)));
    EXPECT_EQ(widget->getCreatureSize(), 64);
    // The oblong rectangle is restored first, otherwise a size of 0 that wrongly squared the
    // widget would not show.
    widget->setRect(Rect(Point(10, 20), Size(100, 50)));
    widget->setCreatureSize(0);
    EXPECT_EQ(widget->getRect(), Rect(Point(10, 20), Size(100, 50))) << "0 is the whole padding rectangle";
    widget->setCreatureSize(255);
    EXPECT_EQ(widget->getRect(), Rect(Point(10, 20), Size(255, 255))) << "the largest size of the byte";
    EXPECT_EQ(widget->getCreatureSize(), 255);
}

TEST_F(UICreatureTest, TheFillReadsTheCreatureAndTheFrameStartPutsTheLookBack)
{
    const auto game = std::make_shared<Creature>();
    game->setOutfit(look(1));
    const auto widget = std::make_shared<UICreature>();
    widget->setRect(Rect(Point(0, 0), Size(64, 64)));
    // The widget takes look 1 from the creature here. The later change to look 2 is made on the
    // creature alone, so the two differ when the frame is filled.
    widget->setCreature(game);
    widget->setImageColor(Color::red);
    game->setOutfit(look(2)); // the game changes it

    // The pool is selected before drawSelf because draw calls go to the selected pool.
    g_drawPool.select(DrawPoolType::Foreground);
    widget->drawSelf(DrawPoolType::Foreground);
    EXPECT_EQ(game->getOutfit().getId(), 2) << "the fill writes nothing";
    EXPECT_FALSE(game->isMarked());

    // The static call reaches the live widget without being given it, and writes its look 1 and
    // its image colour, as the mark, to the shown creature.
    UICreature::imposeOnCreatures();
    EXPECT_EQ(game->getOutfit().getId(), 1);
    const Color& marked = game->getMarkedColor();
    // Only red, green and blue are compared; the alpha of the mark is left open.
    EXPECT_EQ((std::array{marked.r(), marked.g(), marked.b()}), (std::array{255, 0, 0}));
}

TEST_F(UICreatureTest, ARefusedOutfitIsOfferedAgainOnlyAfterAChange)
{
    const char* refusal = "Invalid thing type for creature";
    const auto game = std::make_shared<Creature>();
    game->setOutfit(look(1));
    UICreature widget;
    widget.setCreature(game);
    // 999 is past the 130 loaded looks, so the creature refuses it. The widget offers it at once,
    // which logs the first refusal.
    widget.setOutfit(look(999));
    EXPECT_EQ(loggedCount(refusal), 1);
    for (int frame = 0; frame < 3; ++frame)
        widget.imposeOnCreature();
    EXPECT_EQ(loggedCount(refusal), 1) << "nothing changed: not offered again";

    // A change made on the creature itself reopens the offer. The first call logs the second
    // refusal and the next one adds none, while the creature keeps its own look 2.
    game->setOutfit(look(2));
    widget.imposeOnCreature();
    widget.imposeOnCreature();
    EXPECT_EQ(loggedCount(refusal), 2) << "the creature's outfit changed: offered once more";
    EXPECT_EQ(game->getOutfit().getId(), 2);

    // Look 3 is valid, so after the game puts look 4 on the creature the next call restores 3.
    widget.setOutfit(look(3));
    game->setOutfit(look(4));
    widget.imposeOnCreature();
    EXPECT_EQ(game->getOutfit().getId(), 3) << "an accepted outfit is put back";
}

TEST_F(UICreatureTest, ShaderWithoutCreatureAnswersNone)
{
    UICreature widget;
    widget.setShader("no such shader");
    EXPECT_FALSE(widget.hasShader());
    widget.setOutfit(look(1));
    EXPECT_FALSE(widget.hasShader()) << "a name no shader bears leaves the creature without one";
}

// The widget keeps the shader's name: a shader set before there is a creature reaches the
// creature the next outfit makes, a creature the widget is then given gets it with the next
// outfit, and an empty name takes it off again.
TEST_F(UICreatureTest, AStoredShaderReachesTheNextCreature)
{
    // A shader program is a GL object: the hidden context of the GL tests, made here when no
    // test before this one in the process made it.
    if (!gltest::makeHiddenGlContextCurrent() && !gltest::makeHiddenGlContext(64, 64))
        GTEST_SKIP() << "no GL context";
    const auto outline = std::make_shared<PainterShaderProgram>();
    ASSERT_TRUE(g_shaders.registerShader("outline", outline));
    // A guard whose destructor empties the shader registry however the test ends, also when an
    // ASSERT returns early. It is declared before the widget and the creatures, so they are
    // destroyed before the registry is cleared.
    struct ClearShaders
    {
        ~ClearShaders() { g_shaders.clearNow(); }
    } clear;

    UICreature widget;
    widget.setShader("outline");
    EXPECT_FALSE(widget.hasShader()) << "no creature yet";
    // The name stored above is looked up for the creature this outfit makes, which gives it the id
    // of the registered program.
    widget.setOutfit(look(1));
    ASSERT_TRUE(widget.getCreature());
    EXPECT_TRUE(widget.hasShader());
    EXPECT_EQ(widget.getCreature()->getShaderId(), outline->getShaderId());

    const auto game = std::make_shared<Creature>();
    game->setOutfit(look(2));
    widget.setCreature(game);
    EXPECT_EQ(game->getShaderId(), 0) << "given a creature, the widget only shows it";
    widget.setOutfit(look(3));
    EXPECT_EQ(game->getShaderId(), outline->getShaderId()) << "the next outfit brings the shader";

    // The empty name acts on the current creature at once; unlike a newly given creature, it needs
    // no further outfit.
    widget.setShader("");
    EXPECT_EQ(game->getShaderId(), 0);
    EXPECT_FALSE(widget.hasShader());
}

} // namespace
