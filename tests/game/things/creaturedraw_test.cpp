// Creature drawing as queued into the draw pools (no GL): which creatures are drawn, the outfit
// with masks and addons, the lift of a jump or a bounce, the scale-in, and the information block
// (health, mana and mana-shield bars, the name's push, marks), with values the wire can carry.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "game/state/localplayer.h"
#include "game/thingtexturetestenv.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "game/things/creature.h"
#include "game/values/appview.h"
#include "game/values/mapposinfo.h"
#include "game/values/gameconfig.h"
#include "game/state/game.h"
#include "ui/uiwidget.h"

namespace {

using thingfile::Group;

// Creature look types of the fixture.
enum : uint16_t
{
    // The values are places in the creature list of SetUp, counted from 1, so the enum and that
    // list have to change together.
    MaskedLook = 1,   // 2 layers (white, and the four-band mask), 4 directions
    PlainLook = 2,    // 1 layer, 4 directions
    AddonLook = 3,    // 1 layer, 4 directions, 3 addon patterns
    MountLook = 4,    // 1 layer, 4 directions, displacement 8
    ManyAddonLook = 5 // 1 layer, 4 directions, 40 addon patterns
};

// A drawn quad: its colour and its rectangle on the pool.
struct Quad
{
    Color color;
    Rect rect;
    CompositionMode mode = CompositionMode::Normal;
};

// Nothing is rendered here. A test builds a creature with made(), clears the pools, calls a draw
// method and turns the queued objects into a flat list with quads(), from which ofColor() picks
// bars, fills and marks by their colour. The clock, the client version, the features and the game
// configuration are globals that the tests change, so each test sets what it depends on.
class CreatureDrawTest : public ThingTextureEnv
{
protected:
    void SetUp() override
    {
        ThingTextureEnv::SetUp();
        // Bases come before the classes derived from them; tests that need a further class, such
        // as UIWidget, register it themselves.
        g_lua.registerBoundClass<AttachableObject, LuaObject>();
        g_lua.registerBoundClass<Thing, AttachableObject>();
        g_lua.registerBoundClass<Creature, Thing>();
        g_lua.registerBoundClass<Monster, Creature>();
        g_lua.registerBoundClass<Npc, Creature>();
        g_lua.registerBoundClass<Player, Creature>();
        g_lua.registerBoundClass<LocalPlayer, Player>();
        thingfile::File file;
        file.items = {record(Group{})};
        const auto creature = [](uint8_t layers, uint8_t addons, thingfile::Bytes attributes = {}) {
            Group g;
            g.layers = layers;
            g.patternX = 4;
            g.patternY = addons;
            // One sprite for each layer, direction and addon pattern: creature(2, 1) has 2 * 4 * 1
            // = 8, creature(1, 40) has 160. With two layers the odd indexes are the mask layer;
            // one-layer looks use the white sprite throughout.
            const size_t count = size_t(layers) * 4 * addons;
            for (size_t i = 0; i < count; ++i)
                g.sprites.push_back(layers == 2 && i % 2 == 1 ? 2 : 1);
            return record(g, std::move(attributes));
        };
        // The order here gives the look numbers 1 to 5 of the enum. The fourth record alone
        // carries attributes, the displacement of MountLook.
        file.creatures = {creature(2, 1), creature(1, 1), creature(1, 3),
                          creature(1, 1, thingfile::Bytes().u8(25).u16(8).u16(8)), creature(1, 40)};
        // Effect 13 is the invisible look.
        for (int i = 0; i < 13; ++i)
            file.effects.push_back(record(Group{}));
        loadAssets({spritefile::solid(32, 255, 255, 255), maskSprite()}, file);
    }

    // The mask layer: rows 0-7 yellow (head), 8-15 red (body), 16-23 green (legs), 24-31 blue (feet).
    static spritefile::Pixels maskSprite()
    {
        // Starts fully transparent, so a pixel that no band covers would stay without a mask
        // colour.
        spritefile::Pixels mask(32 * 32 * 4, 0);
        const uint8_t colours[4][3] = {{255, 255, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        for (int band = 0; band < 4; ++band) {
            const spritefile::Pixels part = rows(32, band * 8, band * 8 + 8, colours[band][0], colours[band][1],
                                                 colours[band][2]);
            // Each part is a whole 32 x 32 picture, empty outside its own band. Copying only
            // pixels with alpha keeps the bands already written; a plain copy would leave just the
            // last one. Band 2, for example, adds rows 16 to 23.
            for (size_t i = 0; i < part.size(); i += 4)
                if (part[i + 3] != 0)
                    std::copy(part.begin() + long(i), part.begin() + long(i) + 4, mask.begin() + long(i));
        }
        return mask;
    }

    // Moves the clock by hand, in microseconds, so a time-driven lift can be checked to the pixel
    // without waiting.
    static void advanceMillis(int64_t ms) { g_clock.setMicros(g_clock.micros() + ms * 1000); }

    void TearDown() override
    {
        // The view settings are global and would otherwise carry over into the next test.
        g_appView = AppView();
        ThingTextureEnv::TearDown();
    }

    // The four colour numbers differ, so a mask drawn with another part's colour is noticed.
    static Outfit look(uint16_t id, uint8_t addons = 0)
    {
        Outfit outfit;
        outfit.setCategory(ThingCategoryCreature);
        outfit.setId(id);
        outfit.setAddons(addons);
        outfit.setHead(79); // a yellowish colour of the palette
        outfit.setBody(94);
        outfit.setLegs(10);
        outfit.setFeet(0);
        return outfit;
    }

    // Works for any creature class that can be made without arguments. The position equals the
    // camera of view(), which the information block needs: on another floor it is not drawn.
    template<typename T = Creature>
    static std::shared_ptr<T> made(uint16_t id = PlainLook, uint8_t addons = 0)
    {
        auto creature = std::make_shared<T>();
        creature->setOutfit(look(id, addons));
        creature->setPosition(Position(100, 100, 7));
        return creature;
    }

    // Every quad queued into the pool, in draw order.
    static std::vector<Quad> quads(DrawPoolType type)
    {
        std::vector<Quad> out;
        const DrawPool* pool = g_drawPool.get(type);
        for (int order = 0; order < DrawOrder::LastDrawOrder; ++order) {
            for (const DrawObject& o : pool->getObjects(DrawOrder(order))) {
                // Objects without coordinates hold no rectangle to report.
                if (!o.coords)
                    continue;
                const std::vector<float>& v = o.coords->vertices();
                // One object can hold several quads that share a state, at 12 floats each (two
                // triangles), so the tests count quads and not objects.
                for (size_t i = 0; i + 12 <= v.size(); i += 12)
                    out.push_back({o.state.color,
                                   Rect(Point(int(v[i]), int(v[i + 1])), Point(int(v[i + 2]) - 1, int(v[i + 5]) - 1)),
                                   o.state.compositionMode});
            }
        }
        return out;
    }

    // Keeps the draw order, which the tests with several bars use to tell the first from the next.
    // It works only while the colour looked for is used by one kind of quad in the block.
    static std::vector<Quad> ofColor(const std::vector<Quad>& all, const Color& color)
    {
        std::vector<Quad> out;
        for (const Quad& q : all)
            if (q.color.rgba() == color.rgba())
                out.push_back(q);
        return out;
    }

    // A 480 x 352 view whose camera stands on the creature's tile.
    static MapPosInfo view(float scale = 1.0f)
    {
        MapPosInfo info;
        info.rect = Rect(Point(0, 0), Size(480, 352));
        // Source and target are the same rectangle, so points passed to drawInformation can be
        // compared with quads without conversion; the scale factor is a separate input.
        info.srcRect = info.rect;
        info.scaleFactor = scale;
        info.camera = Position(100, 100, 7);
        info.range = AwareRange{8, 6, 9, 7};
        return info;
    }

    // Empties both pools and puts their state back, then leaves the map pool selected. Tests rely
    // on that last step when they call draw() or set a scale on the current pool right after.
    static void clearPools()
    {
        for (DrawPoolType type : {DrawPoolType::Map, DrawPoolType::CreatureInformation}) {
            selectPool(type);
            g_drawPool.get(type)->release();
            g_drawPool.get(type)->resetState();
        }
        selectPool(DrawPoolType::Map);
    }

    // Clears first, so the quads read afterwards come from this call alone, and anything queued on
    // the map before it is gone. In the tests below flag 4 brings the health bar, 8 goes with the
    // name, 16 with the mana bars and 32 with the harmony cells.
    static void drawInformation(const CreaturePtr& c, const Point& dest, uint32_t flags, float scale = 1.0f)
    {
        clearPools();
        c->drawInformation(view(scale), dest, flags);
    }
};

TEST_F(CreatureDrawTest, WhoIsDrawnByHealthTypeVersionAndLook)
{
    struct Case
    {
        uint16_t version;
        uint8_t health;
        uint8_t type; // server creature type
        bool invisible;
        bool drawn;
    };
    // The first three cases turn on health 0: hidden at version 1273, but drawn for type 5 or at
    // version 1272. The last two turn on the invisible look: hidden for type 1, drawn for type 0.
    const Case cases[] = {
        {1273, 0, 1, false, false}, {1273, 0, 5, false, true},  {1272, 0, 1, false, true},
        {1273, 1, 1, false, true},  {1273, 50, 1, true, false}, {1273, 50, 0, true, true},
    };
    for (const Case& c : cases) {
        g_game.setClientVersion(c.version);
        const CreaturePtr creature = createCreatureOfType(c.type);
        if (c.invisible) {
            Outfit outfit;
            // An invisible creature is one whose outfit is an effect, number 13; the set-up loads
            // just enough effects for that number to exist.
            outfit.setCategory(ThingCategoryEffect);
            outfit.setAuxId(13);
            creature->setOutfit(outfit);
        } else {
            creature->setOutfit(look(PlainLook));
        }
        creature->setPosition(Position(100, 100, 7));
        creature->setType(c.type);
        creature->setHealthPercent(c.health);
        clearPools();
        // Picture and block go to different pools, so one pass lets both be judged apart.
        creature->draw(Point(100, 100));
        creature->drawInformation(view(), Point(100, 100), 4 | 8);
        const std::string label = std::to_string(c.version) + " health " + std::to_string(c.health) + " type " +
                                  std::to_string(c.type) + (c.invisible ? " invisible" : "");
        EXPECT_EQ(!quads(DrawPoolType::Map).empty(), c.drawn) << label;
        // No information at 0 health, for type 5 or for an invisible monster.
        const bool information = c.health != 0 && c.type != 5 && (!c.invisible || c.type == 0);
        // The block has its own rule, stricter than the picture's: at version 1272 and health 0,
        // type 1 still has a picture but no bar.
        EXPECT_EQ(!quads(DrawPoolType::CreatureInformation).empty(), information) << label;
    }
}

TEST_F(CreatureDrawTest, HealthFillsItsShareOfTwentyNinePixels)
{
    // The width is health * 29 / 100, rounded down: 50 gives 14.5 and so 14, 99 gives 28.71 and so
    // 28. Values above 100 are held at the full 29.
    const std::pair<int, int> cases[] = {{1, 0}, {50, 14}, {99, 28}, {100, 29}, {101, 29}, {255, 29}};
    for (const auto& [health, width] : cases) {
        const CreaturePtr creature = made();
        creature->setHealthPercent(uint8_t(health));
        drawInformation(creature, Point(200, 200), 4);
        const std::vector<Quad> all = quads(DrawPoolType::CreatureInformation);
        const auto bar = ofColor(all, Color::black);
        ASSERT_EQ(bar.size(), 1u) << health;
        // The black bar is 31 x 4 with a border of one pixel on each side, which leaves 29 x 2 for
        // the fill.
        EXPECT_EQ(bar[0].rect.size(), Size(31, 4)) << health;
        const auto fill = ofColor(all, creature->getInformationColor());
        if (width == 0) {
            // Health 1 comes to 0.29 pixels. No fill is queued at all then, not even a quad of
            // width 0.
            EXPECT_TRUE(fill.empty()) << health;
            continue;
        }
        ASSERT_EQ(fill.size(), 1u) << health;
        EXPECT_EQ(fill[0].rect, Rect(bar[0].rect.topLeft() + Point(1, 1), Size(width, 2))) << health;
    }
}

// The fill's colour: white for a creature the server has not reported (health 101) until a
// health that changes the value arrives, then the colour of that health; grey when covered;
// light blue for a healthy NPC with the NPC colour feature.
TEST_F(CreatureDrawTest, TheHealthFillsColourBeforeAndAfterTheServerSendsHealth)
{
    struct Case
    {
        const char* what;
        int health; // -1: never sent
        bool covered;
        bool npc;
        Color fill;
        int width;
    };
    // Widths follow the same rule as above: 40 gives 11.6 and so 11, 5 gives 1.45 and so 1. A
    // creature never reported has 101 and shows a full bar; sending it 101 changes nothing, so it
    // stays white, while 100 turns it green.
    const Case cases[] = {
        {"new creature", -1, false, false, Color::white, 29},
        {"sent 101, the value it has", 101, false, false, Color::white, 29},
        {"sent 100", 100, false, false, Color(0, 188, 0), 29},
        {"sent 40", 40, false, false, Color(161, 161, 0), 11},
        {"sent 5", 5, false, false, Color(145, 15, 15), 1},
        {"new and covered", -1, true, false, Color(96, 96, 96), 29},
        {"npc at 100", 100, false, true, Color(102, 204, 255), 29},
    };
    for (const Case& c : cases) {
        // On for each case, not just the NPC's, so the case "sent 100" also shows that the feature
        // leaves other creatures green.
        g_game.enableFeature(Lmr::GameFeature(33));
        const CreaturePtr creature = c.npc ? CreaturePtr(made<Npc>()) : made();
        // A case without a sent value must not call the setter; it checks the starting value of
        // 101 instead.
        if (c.health >= 0)
            creature->setHealthPercent(uint8_t(c.health));
        else
            EXPECT_EQ(creature->getHealthPercent(), 101) << c.what;
        creature->setCovered(c.covered);
        drawInformation(creature, Point(200, 200), 4);
        const std::vector<Quad> all = quads(DrawPoolType::CreatureInformation);
        const auto bar = ofColor(all, Color::black);
        ASSERT_EQ(bar.size(), 1u) << c.what;
        // Finding exactly one quad in the expected colour is the colour check itself; the position
        // is then compared with the black bar.
        const auto fill = ofColor(all, c.fill);
        ASSERT_EQ(fill.size(), 1u) << c.what;
        EXPECT_EQ(fill[0].rect, Rect(bar[0].rect.topLeft() + Point(1, 1), Size(c.width, 2))) << c.what;
    }
}

// With the widget option of the setup, the creature's information widget draws itself into
// the information pool instead of the block; without a widget nothing is drawn, and the
// block's preconditions (health, floor, range) still hold for the widget.
TEST_F(CreatureDrawTest, TheInformationWidgetDrawsInsteadOfTheBlockWithTheWidgetOption)
{
    g_lua.registerBoundClass<UIWidget, LuaObject>();
    // The option is read from the setup file, so switching it means writing that file and loading
    // the configuration anew. The final check makes sure the new value was really taken up.
    const auto setOption = [this](bool on) {
        put("data/setup.luml",
            std::string("game\n  creature\n    draw-information-by-widget-beta: ") + (on ? "true" : "false") + "\n");
        g_gameConfig.terminate();
        g_gameConfig.loadSetup();
        ASSERT_EQ(g_gameConfig.isDrawingInformationByWidget(), on);
    };
    // Turns the option off again when the test ends. A failed ASSERT returns early, and a
    // destructor still runs then, so the global configuration isn't left changed for later tests.
    struct OptionOff
    {
        std::function<void(bool)> set;
        ~OptionOff() { set(false); }
    } restore{setOption};
    setOption(true);

    const CreaturePtr creature = made();
    creature->setHealthPercent(100);
    // The option replaces the block even where no widget is set; there is no falling back to the
    // bar.
    drawInformation(creature, Point(200, 200), 4 | 8);
    EXPECT_TRUE(quads(DrawPoolType::CreatureInformation).empty()) << "no widget: nothing";

    const auto widget = std::make_shared<UIWidget>();
    // Placed away from the point (200, 200) given to drawInformation: the quad found at (30, 40)
    // shows that the widget keeps its own place.
    widget->setRect(Rect(Point(30, 40), Size(20, 10)));
    widget->setBackgroundColor(Color::red);
    creature->setWidgetInformation(widget);
    drawInformation(creature, Point(200, 200), 4 | 8);
    const std::vector<Quad> all = quads(DrawPoolType::CreatureInformation);
    ASSERT_EQ(all.size(), 1u) << "the widget's background and no bar";
    EXPECT_EQ(all[0].rect, Rect(Point(30, 40), Size(20, 10)));
    EXPECT_EQ(all[0].color.rgba(), Color::red.rgba());
    EXPECT_TRUE(quads(DrawPoolType::Map).empty());
    EXPECT_EQ(g_drawPool.getCurrentType(), DrawPoolType::Map) << "the map pool is selected again";

    // Floor 6 while the camera stands on 7. Position is put back before the flags are tried, so
    // each of the checks that follow has a single cause for drawing nothing.
    creature->setPosition(Position(100, 100, 6));
    drawInformation(creature, Point(200, 200), 4 | 8);
    EXPECT_TRUE(quads(DrawPoolType::CreatureInformation).empty()) << "another floor";
    creature->setPosition(Position(100, 100, 7));
    drawInformation(creature, Point(200, 200), 0);
    EXPECT_TRUE(quads(DrawPoolType::CreatureInformation).empty()) << "no flags";
    creature->setHealthPercent(0);
    drawInformation(creature, Point(200, 200), 4 | 8);
    EXPECT_TRUE(quads(DrawPoolType::CreatureInformation).empty()) << "no health";
    creature->setWidgetInformation(nullptr);
}

TEST_F(CreatureDrawTest, ANameAtTheViewsTopPushesTheBarDown)
{
    struct Case
    {
        // The push is 12 pixels for other creatures and 24 for the local player, times the scale:
        // the local player at scale 2 gets 24 * 2 = 48.
        float scale;
        bool local;
        int push;
    };
    for (const Case& c : {Case{1.0f, false, 12}, Case{2.0f, false, 24}, Case{1.0f, true, 24}, Case{2.0f, true, 48}}) {
        const CreaturePtr creature = c.local ? CreaturePtr(made<LocalPlayer>()) : made();
        creature->setHealthPercent(100);
        // Far above the view: the name is moved to its top edge.
        drawInformation(creature, Point(200, -100), 4 | 8, c.scale);
        const auto bar = ofColor(quads(DrawPoolType::CreatureInformation), Color::black);
        ASSERT_EQ(bar.size(), 1u);
        EXPECT_EQ(bar[0].rect.y1, c.push) << c.scale << (c.local ? " local" : "");
        // Only the distance grows with the scale; the bar stays 4 pixels high.
        EXPECT_EQ(bar[0].rect.height(), 4);
    }
    // Away from the edges the bar sits at the computed point (12 below the name's top).
    const CreaturePtr creature = made();
    drawInformation(creature, Point(200, 200), 4);
    const auto bar = ofColor(quads(DrawPoolType::CreatureInformation), Color::black);
    ASSERT_EQ(bar.size(), 1u);
    // The two 16s cancel, so the bar starts at the point's own x, and its top lies 2 pixels
    // higher, at 198.
    EXPECT_EQ(bar[0].rect.topLeft(), Point(200 + 16 - 16, 200 - 2));
}

TEST_F(CreatureDrawTest, TheLocalPlayersManaAndManaShieldBars)
{
    // Neither colour matches the fill of full health, which is green, so each search finds its own
    // bar only.
    const Color purple(128, 0, 128), blue(0, 0, 255);
    struct Case
    {
        uint8_t vocation;
        uint32_t shield, maxShield, mana, maxMana;
        int shieldWidth; // -1: no mana-shield bar
        int manaWidth;
    };
    // Widths are value * 29 / maximum, rounded down: 50 of 100 gives 14. The shield bar needs both
    // a mage and a mana shield: vocation 4 without a shield has none, and neither has vocation 1
    // with 50 of 100.
    const Case cases[] = {
        {4, 0, 0, 50, 100, -1, 14},      // a mage without mana shield: health and mana only
        {4, 50, 100, 100, 100, 14, 29},  // mana shield above mana
        {3, 300, 100, 500, 100, 29, 29}, // ratios above 1 fill the bar
        {1, 50, 100, 0, 0, -1, 29},      // not a mage; no maximum counts as full
    };
    for (const Case& c : cases) {
        const auto player = made<LocalPlayer>();
        player->setHealthPercent(100);
        player->setVocation(c.vocation);
        player->setManaShield(c.shield, c.maxShield);
        player->setMana(c.mana, c.maxMana);
        drawInformation(player, Point(200, 200), 4 | 16);
        const std::vector<Quad> all = quads(DrawPoolType::CreatureInformation);
        const auto bars = ofColor(all, Color::black);
        // The health bar is always counted here, so two bars mean health and mana, and three put
        // the mana shield between them.
        ASSERT_EQ(bars.size(), c.shieldWidth < 0 ? 2u : 3u) << int(c.vocation);
        for (size_t i = 1; i < bars.size(); ++i)
            EXPECT_EQ(bars[i].rect.y1, bars[i - 1].rect.y2) << "each bar starts on the previous one's bottom";
        const auto shield = ofColor(all, purple);
        const auto mana = ofColor(all, blue);
        if (c.shieldWidth < 0) {
            EXPECT_TRUE(shield.empty());
        } else {
            ASSERT_EQ(shield.size(), 1u);
            EXPECT_EQ(shield[0].rect.width(), c.shieldWidth);
            // bars[1] is the shield's own background when there are three bars; each fill lies one
            // pixel inside its background.
            EXPECT_EQ(shield[0].rect.y1, bars[1].rect.y1 + 1);
        }
        ASSERT_EQ(mana.size(), 1u);
        EXPECT_EQ(mana[0].rect.width(), c.manaWidth) << int(c.vocation);
        // Mana comes last whether or not there is a shield, so back() fits both layouts.
        EXPECT_EQ(mana[0].rect.y1, bars.back().rect.y1 + 1);
    }
}

TEST_F(CreatureDrawTest, TheLocalPlayersHarmonyCellsAndSerenity)
{
    const Color lit(255, 152, 84), unlit(64, 64, 64), calm(212, 55, 255);
    struct Case
    {
        uint8_t harmony;
        bool serene;
        size_t lit, unlit, calm;
    };
    // The three counts add up to six, five cells and one serenity mark. Harmony 3 with serenity
    // gives 3 lit, 2 dark and 1 calm; at harmony 5 without serenity the one dark quad left is the
    // mark.
    const Case cases[] = {
        {0, false, 0, 6, 0}, // five dark cells and a dark serenity mark
        {3, true, 3, 2, 1},
        {5, false, 5, 1, 0},
    };
    // The cells are checked with this feature on and vocation 5 set below; flag 32 asks for them.
    g_game.enableFeature(Lmr::GameFeature(130));
    for (const Case& c : cases) {
        const auto player = made<LocalPlayer>();
        player->setHealthPercent(100);
        player->setVocation(5);
        player->setHarmony(c.harmony);
        player->setSerene(c.serene);
        drawInformation(player, Point(200, 200), 4 | 32);
        const std::vector<Quad> all = quads(DrawPoolType::CreatureInformation);
        EXPECT_EQ(ofColor(all, lit).size(), c.lit) << int(c.harmony);
        EXPECT_EQ(ofColor(all, unlit).size(), c.unlit) << int(c.harmony);
        EXPECT_EQ(ofColor(all, calm).size(), c.calm) << int(c.harmony);
    }
}

TEST_F(CreatureDrawTest, MasksMultiplyTheirColoursOverTwoLayerOutfits)
{
    for (const uint16_t id : {MaskedLook, PlainLook}) {
        const CreaturePtr creature = made(id);
        clearPools();
        creature->draw(Point(100, 100));
        const std::vector<Quad> all = quads(DrawPoolType::Map);
        if (id == PlainLook) {
            ASSERT_EQ(all.size(), 1u) << "one layer: no masks";
            continue;
        }
        // The outfit and four masks. The order matters, because multiplying tints what has already
        // been drawn: the white picture has to be there before a mask can colour it.
        ASSERT_EQ(all.size(), 5u);
        EXPECT_EQ(all[0].color, Color::white);
        EXPECT_EQ(all[0].mode, CompositionMode::Normal);
        const Outfit& o = creature->getOutfit();
        // Same order as the mask quads, which follow the outfit at index 0: head, body, legs,
        // feet.
        const Color expected[] = {o.getHeadColor(), o.getBodyColor(), o.getLegsColor(), o.getFeetColor()};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(all[size_t(i) + 1].color, expected[i]) << i;
            EXPECT_EQ(all[size_t(i) + 1].mode, CompositionMode::Multiply) << i;
        }
        // Without outfit colours only the outfit itself.
        creature->setDrawOutfitColor(false);
        clearPools();
        creature->draw(Point(100, 100));
        EXPECT_EQ(quads(DrawPoolType::Map).size(), 1u);
    }
}

TEST_F(CreatureDrawTest, AddonPatternsFollowTheAddonBits)
{
    // Pattern 0 is drawn in any case, and each further pattern needs its bit. AddonLook has two
    // further ones, so 255 gives 1 + 2 = 3; ManyAddonLook has 39, but the byte has only eight
    // bits, so 1 + 8 = 9.
    struct Case
    {
        uint16_t id;
        uint8_t addons;
        size_t drawn;
    };
    // Patterns past the addon byte's eight bits count as off.
    for (const Case& c : {Case{AddonLook, 0, 1}, Case{AddonLook, 1, 2}, Case{AddonLook, 2, 2}, Case{AddonLook, 3, 3},
                          Case{AddonLook, 255, 3}, Case{ManyAddonLook, 255, 9}}) {
        const CreaturePtr creature = made(c.id, c.addons);
        clearPools();
        creature->draw(Point(100, 100));
        EXPECT_EQ(quads(DrawPoolType::Map).size(), c.drawn) << c.id << " addons " << int(c.addons);
    }
}

TEST_F(CreatureDrawTest, BounceStaysBetweenItsMinimumAndItsTop)
{
    struct Case
    {
        float scale;
        uint8_t minimum, height;
        uint16_t speed;
        int64_t millis;
        int lift;
    };
    // The lift climbs from the minimum by the height and comes back evenly. With 2, 10 and speed
    // 100 the top of 12 is reached after 10 ms and the minimum again after 20; speed 200 takes
    // twice as long. Scale 2 multiplies both distances: 1 * 2 + 10 * 2 = 22, reached after 20 ms.
    // Without a bounce the lift is 0, not the minimum.
    const Case cases[] = {
        {1.0f, 2, 10, 100, 0, 2},   {1.0f, 2, 10, 100, 5, 7},  {1.0f, 2, 10, 100, 10, 12},
        {1.0f, 2, 10, 100, 15, 7},  {1.0f, 2, 10, 100, 20, 2}, {1.0f, 2, 10, 200, 20, 12},
        {2.0f, 1, 10, 100, 20, 22}, {1.0f, 2, 10, 0, 10, 0}, // speed 0: no bounce
        {0.2f, 2, 1, 100, 10, 0},                            // a height below half a pixel has no period: no bounce
    };
    for (const Case& c : cases) {
        const CreaturePtr creature = made();
        // The clock runs on from case to case, so the expected values hold only because the bounce
        // is timed for each creature anew and not by the clock's absolute value.
        creature->setBounce(c.minimum, c.height, c.speed);
        advanceMillis(c.millis);
        clearPools();
        // Reaches the map pool, which clearPools has just left selected.
        g_drawPool.getCurrentPool()->setScale(c.scale);
        creature->draw(Point(100, 100));
        const std::vector<Quad> all = quads(DrawPoolType::Map);
        ASSERT_EQ(all.size(), 1u);
        // The lift moves the picture left and up by the same amount.
        EXPECT_EQ(all[0].rect.topLeft(), Point(100 - c.lift, 100 - c.lift))
            << c.scale << " " << int(c.height) << " " << c.speed << " at " << c.millis;
    }
}

TEST_F(CreatureDrawTest, ScaleInGrowsAboutTheCentreAndPutsThePoolBack)
{
    const CreaturePtr creature = made();
    creature->setScaleFactor(2.0f);
    clearPools();
    creature->draw(Point(100, 100));
    const std::vector<Quad> all = quads(DrawPoolType::Map);
    ASSERT_EQ(all.size(), 1u);
    // The 32-pixel tile at (100, 100) has its centre at (116, 116). Doubled to 64 pixels it
    // reaches 32 to each side, so it starts at 84.
    EXPECT_EQ(all[0].rect, Rect(Point(84, 84), Size(64, 64)));
    // The scaling must not outlast the creature, or whatever is drawn next into this pool would be
    // enlarged too.
    EXPECT_EQ(g_drawPool.getCurrentPool()->getScale(), 1.0f);
}

TEST_F(CreatureDrawTest, AMountIsDrawnBeneathTheOutfit)
{
    Outfit outfit = look(PlainLook);
    outfit.setMount(MountLook);
    const CreaturePtr creature = made();
    creature->setOutfit(outfit);
    clearPools();
    creature->draw(Point(100, 100));
    const std::vector<Quad> all = quads(DrawPoolType::Map);
    // The mount is queued first, which puts it beneath. Its x and y are 100 - 8 - 8 = 84.
    ASSERT_EQ(all.size(), 2u);
    // The mount's displacement moves its own picture and, once more, the point it is drawn at.
    EXPECT_EQ(all[0].rect.topLeft(), Point(84, 84));
    // The outfit has no displacement of its own and only follows the moved point: 100 - 8 = 92.
    EXPECT_EQ(all[1].rect.topLeft(), Point(92, 92));
}

TEST_F(CreatureDrawTest, WireValuesAreDrawnOrRefusedWithoutACrash)
{
    // Each setter gets a value beyond what the fixture has a picture or a share for, such as a
    // direction of 200 where the look has four.
    const auto player = made<LocalPlayer>(MaskedLook, 255);
    player->setHealthPercent(255);
    player->setManaPercent(255);
    player->setBounce(255, 255, 0);
    player->setDirection(Lmr::Direction(200));
    player->setSkull(255);
    player->setType(200);
    player->setVocation(255);
    g_game.enableFeature(Lmr::GameFeature(130));
    g_game.enableFeature(Lmr::GameFeature(115));
    // Both the look and its mount are unknown. The whole outfit is turned down, so the draws below
    // still use MaskedLook with all addon bits set.
    Outfit unknown = look(999);
    unknown.setMount(999);
    player->setOutfit(unknown);
    EXPECT_EQ(player->getOutfit().getId(), MaskedLook) << "a look without thing type is refused";
    // Scale 0 is among them, to cover any computation that divides by the scale.
    for (const float scale : {0.0f, 0.5f, 1.0f, 4.0f}) {
        clearPools();
        g_drawPool.getCurrentPool()->setScale(scale);
        player->draw(Point(0, 0));
        // 0xFF sets the low eight flag bits, and with them the bars, the name and the harmony
        // cells together.
        player->drawInformation(view(scale), Point(0, 0), 0xFF);
        player->drawInRect(Rect(Point(0, 0), Size(64, 64)), 255, true);
    }
    // The pools are cleared on each turn, so this speaks for the last scale, 4.
    EXPECT_FALSE(quads(DrawPoolType::CreatureInformation).empty());
}

} // namespace
