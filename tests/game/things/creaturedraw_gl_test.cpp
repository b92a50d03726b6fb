// Creatures drawn on Mesa and read back: a white two-layer outfit shows its head colour exactly
// where its mask is yellow, on the map and in a creature widget; a widget's fill leaves its game
// creature as it was; marks are drawn at their place; tinted passes use the replace-colour
// program, the marked item's too.

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>

#include "game/mappoolglenv.h"
#include "game/state/localplayer.h"
#include "game/things/creature.h"
#include "game/things/item.h"
#include "game/values/mapposinfo.h"
#include "game/view/uicreature.h"
#include "graphics/painter.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "support/png_writer.h"

namespace {

using thingfile::Group;

// Tests reach the drawing in two ways. With frame() they render the queued work and read single
// pixels back; with selectPool() they leave it queued and inspect the DrawObjects themselves, then
// release the pool. Both rely on the small asset set loaded in SetUp, where creature 1 is the one
// outfit and its look is simple enough to predict pixel by pixel.
class CreatureDrawGlTest : public MapPoolGlTest
{
protected:
    void SetUp() override
    {
        MapPoolGlTest::SetUp();
        // A skip in the base set-up only returns from that function, so this one has to stop by
        // itself before it registers classes or loads assets.
        if (IsSkipped())
            return;
        // Each class is registered after the base it names; a new class goes below its own base.
        g_lua.registerBoundClass<AttachableObject, LuaObject>();
        g_lua.registerBoundClass<Thing, AttachableObject>();
        g_lua.registerBoundClass<Item, Thing>();
        g_lua.registerBoundClass<Creature, Thing>();
        g_lua.registerBoundClass<Player, Creature>();
        g_lua.registerBoundClass<LocalPlayer, Player>();

        // Creature 1: a white outfit whose mask layer is yellow in rows 0-11 and empty below.
        thingfile::File file;
        file.items = {record(Group{})};
        Group outfit;
        // Two layers times four directions make eight sprites. The layer runs fastest: even
        // indexes take sprite 1 (the outfit), odd ones sprite 2 (the mask), the same for each
        // direction.
        outfit.layers = 2;
        outfit.patternX = 4;
        for (int i = 0; i < 8; ++i)
            outfit.sprites.push_back(i % 2 == 0 ? 1 : 2);
        file.creatures = {record(outfit)};
        // The place in this list is the sprite number used above, counted from 1, so swapping the
        // two pictures would swap outfit and mask.
        loadAssets({spritefile::solid(32, 255, 255, 255), rows(32, 0, 12, 255, 255, 0)}, file);
    }

    // Head 88 is a value that tests compare against later, and the position equals the camera of
    // the type-mark test, so the creature stands in view there.
    static CreaturePtr dressed()
    {
        Outfit outfit;
        outfit.setCategory(ThingCategoryCreature);
        outfit.setId(1);
        outfit.setHead(88);
        const auto creature = std::make_shared<Creature>();
        creature->setOutfit(outfit);
        creature->setPosition(Position(100, 100, 7));
        return creature;
    }

    static Pixel rgb(const Color& c) { return {c.r(), c.g(), c.b()}; }

    // Every pixel of the square [x0, x0 + side) x [y0, y0 + side): the head colour in its first
    // twelve rows, white below.
    static void expectHeadOverWhite(int x0, int y0, int side, const Pixel& head)
    {
        // Each mismatch is counted, but only the first three are printed, so a fully wrong square
        // doesn't flood the log with 1024 lines.
        int wrong = 0;
        for (int y = y0; y < y0 + side; ++y)
            for (int x = x0; x < x0 + side; ++x) {
                // The mask's twelve rows of 32 scale with the square: side 32 gives 12 rows, side
                // 64 would give 24.
                const Pixel want = y - y0 < side * 12 / 32 ? head : White;
                if (pixel(x, y) != want && ++wrong <= 3)
                    ADD_FAILURE() << "at " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0);
    }
};

TEST_F(CreatureDrawGlTest, TheHeadColourFillsExactlyTheYellowMaskOnTheMap)
{
    const CreaturePtr creature = dressed();
    const Pixel head = rgb(creature->getOutfit().getHeadColor());
    // With a white head colour the masked and the plain rows would look alike and the pixel check
    // would prove nothing.
    ASSERT_NE(head, White);
    frame([&] { creature->draw(Point(40, 40)); });
    expectHeadOverWhite(40, 40, 32, head);
    // The neighbours to the left of and above the top-left corner show that the colour doesn't
    // spill out of the square.
    EXPECT_NE(pixel(39, 40), head);
    EXPECT_NE(pixel(40, 39), head);
}

TEST_F(CreatureDrawGlTest, TheHeadColourFillsExactlyTheYellowMaskInTheWidget)
{
    const auto widget = std::make_shared<UICreature>();
    widget->setRect(Rect(Point(0, 0), Size(64, 64)));
    widget->setOutfit(dressed()->getOutfit());
    // Read from the widget's own creature, since the one made by dressed() was only a source for
    // the outfit.
    const Pixel head = rgb(widget->getCreature()->getOutfit().getHeadColor());
    // The widget draws into whatever pool is being filled; here the map pool is read back.
    frame([&] { widget->drawSelf(DrawPoolType::Foreground); });
    // Centred: a 32-pixel creature in the middle of the 64-pixel square.
    expectHeadOverWhite(16, 16, 32, head);
}

TEST_F(CreatureDrawGlTest, AWidgetsFillChangesNothingOfItsCreature)
{
    const CreaturePtr game = dressed();
    const auto widget = std::make_shared<UICreature>();
    widget->setRect(Rect(Point(0, 0), Size(64, 64)));
    widget->setCreature(game);
    widget->setImageColor(Color::red);
    // Changed after the widget took the creature, so the two looks now differ: head 10 in the
    // game, 88 in the widget. The last checks depend on that difference.
    Outfit changed = game->getOutfit();
    changed.setHead(10);
    game->setOutfit(changed);

    const auto hash = [&] {
        const Outfit& o = game->getOutfit();
        // Ten values of the creature are folded into one number; a change to anything outside this
        // list goes unnoticed.
        return std::hash<std::string>()(fmt::format(
            "{} {} {} {} {} {} {} {} {} {}", o.getId(), o.getHead(), o.getBody(), o.getLegs(), o.getFeet(),
            o.getAddons(), int(game->getDirection()), game->isMarked(), game->getShaderId(), game->getExactSize()));
    };
    // Called once ahead of the reference hash, so that any effect of a first call falls before it.
    game->getExactSize();
    const size_t before = hash();
    for (int i = 0; i < 3; ++i)
        frame([&] { widget->drawSelf(DrawPoolType::Foreground); });
    EXPECT_EQ(hash(), before);

    // Here the widget's look does reach the game creature: the head goes from 10 back to 88 and
    // the red image colour shows up as a mark.
    UICreature::imposeOnCreatures();
    EXPECT_NE(hash(), before) << "the frame's start puts the widget's look back";
    EXPECT_EQ(game->getOutfit().getHead(), 88);
    EXPECT_TRUE(game->isMarked());
}

TEST_F(CreatureDrawGlTest, TintedPassesUseTheReplaceColourProgram)
{
    ASSERT_TRUE(g_painter);
    const PainterShaderProgram* replace = g_painter->getReplaceColorShader().get();
    // A null program would equal an object's unset one, and the comparisons below could pass
    // without any tinted pass.
    ASSERT_TRUE(replace);

    // Lists the program of each object queued in the map pool's first draw order, in queue order;
    // other orders are not looked at.
    const auto programs = [] {
        std::vector<const PainterShaderProgram*> out;
        for (const DrawObject& o : g_drawPool.get(DrawPoolType::Map)->getObjects(DrawOrder::First))
            out.push_back(o.state.shaderProgram);
        return out;
    };

    const CreaturePtr creature = dressed();
    creature->setMarked("red");
    DrawPool* pool = selectPool();
    creature->draw(Point(0, 0));
    std::vector<const PainterShaderProgram*> used = programs();
    ASSERT_FALSE(used.empty());
    EXPECT_NE(used.front(), replace) << "the outfit itself is untinted";
    EXPECT_EQ(used.back(), replace) << "the marked pass";
    EXPECT_EQ(pool->getShaderProgram(), nullptr) << "reset after the pass";
    // Emptied so that the count of two below covers the item alone.
    pool->release();

    const ItemPtr item = Item::create(100);
    item->setMarked("red");
    pool = selectPool();
    item->draw(Point(0, 0));
    used = programs();
    ASSERT_EQ(used.size(), 2u);
    EXPECT_NE(used[0], replace);
    EXPECT_EQ(used[1], replace) << "the marked item's second pass";
    pool->release();
}

TEST_F(CreatureDrawGlTest, TypeMarkOnlyForASetType)
{
    fixtures::PngSpec png;
    png.width = png.height = 4;
    // 64 samples are 4 x 4 pixels of four channels, all at full value.
    png.samples.assign(64, 255);
    put("type.png", fixtures::writePng(png));
    MapPosInfo info;
    info.rect = Rect(Point(0, 0), Size(480, 352));
    info.srcRect = info.rect;
    info.camera = Position(100, 100, 7);
    info.range = AwareRange{8, 6, 9, 7};
    for (const auto& [type, marked] : {std::pair{uint8_t(255), false}, {uint8_t(3), true}}) {
        const CreaturePtr creature = dressed();
        creature->setTypeTexture("/type");
        creature->setType(type);
        selectPool(DrawPoolType::CreatureInformation);
        // The map pool is current when the information is drawn, yet the search below reads the
        // information pool: drawInformation chooses its target itself.
        DrawPool* pool = selectPool(DrawPoolType::Map);
        creature->drawInformation(info, Point(200, 200), 4);
        // The bar's top-left corner is (200, 198): the type mark goes to (239, 214).
        bool found = false;
        const DrawPool* information = g_drawPool.get(DrawPoolType::CreatureInformation);
        for (int order = 0; order < DrawOrder::LastDrawOrder; ++order)
            for (const DrawObject& o : information->getObjects(DrawOrder(order)))
                if (o.coords && o.state.textureUid != 0) {
                    // A quad takes 12 floats, two triangles of three points. The first pair is the
                    // top-left corner and v[i + 2] the right edge, so 243 - 239 is the picture's
                    // width of 4.
                    const std::vector<float>& v = o.coords->vertices();
                    for (size_t i = 0; i + 12 <= v.size(); i += 12)
                        found |= int(v[i]) == 239 && int(v[i + 1]) == 214 && int(v[i + 2]) == 243;
                }
        EXPECT_EQ(found, marked) << int(type);
        pool->release();
        // Both pools are emptied, or the next type's search would also see this round's quads.
        g_drawPool.get(DrawPoolType::CreatureInformation)->release();
    }
}

} // namespace
