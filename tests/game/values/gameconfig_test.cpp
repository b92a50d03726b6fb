// The game configuration read from "/data/setup" over its defaults, the [font] names of
// "config.ini" applied last, and the fonts resolved by loadFonts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>

#include "app/config/configmanager.h"
#include "core/resources/resourcemanager.h"
#include "game/assettestenv.h"
#include "game/state/gamecasts.h"
#include "graphics/bitmapfont.h"
#include "graphics/fontmanager.h"
#include "luml/lumldocument.h"
#include "support/ttf_writer.h"

namespace {

// The configuration objects are globals, so each test starts and ends with default values and
// empty ini fonts. A test writes its input with setIniFonts() and setup(), then calls init() to
// have the setup read.
class GameConfigTest : public AssetTest
{
protected:
    void SetUp() override
    {
        AssetTest::SetUp();
        g_gameConfig.reset();
        setIniFonts("");
    }
    void TearDown() override
    {
        // Done before the base class cleans up, because setIniFonts still writes a file through
        // it.
        setIniFonts("");
        g_gameConfig.reset();
        AssetTest::TearDown();
    }

    // Writes "config.ini" with the [font] section given and loads it.
    void setIniFonts(const std::string& lines)
    {
        // All five names are first set empty, which wipes what an earlier test loaded; an empty
        // name leaves the configured font alone. The given lines follow, and the later of two
        // equal keys wins, so "static-text = ini-font" replaces the empty one.
        put("config.ini", "[font]\nwidget =\nstatic-text =\nanimated-text =\ncreature-text =\nitem-count =\n" + lines);
        g_configs.loadPublicConfig("/config.ini");
    }
    // Only writes the file; nothing is read until init() or loadSetup() runs.
    void setup(const std::string& text) { put("data/setup.luml", text); }
};

TEST_F(GameConfigTest, MissingSetupKeepsDefaultsAndStillAppliesIniFonts)
{
    setIniFonts("static-text = ini-font\n");
    g_gameConfig.init();
    EXPECT_EQ(loggedCount("Failed to read config luml '/data/setup': "), 1);
    // The reason closes the line, with no stray quote after it.
    for (const auto& line : g_logger.getHistory()) {
        // The count above has shown that exactly one such line exists, so this check cannot be
        // passed over for lack of a match.
        if (line.message.starts_with("Failed to read config luml")) {
            EXPECT_TRUE(line.message.ends_with("not found")) << line.message;
        }
    }
    EXPECT_EQ(g_gameConfig.getSpriteSize(), 32);
    EXPECT_EQ(g_gameConfig.getMapMaxZ(), 15);
    EXPECT_EQ(g_gameConfig.getMapUndergroundFloor(), 2);
    EXPECT_EQ(g_gameConfig.getTileMaxThings(), 10);
    EXPECT_EQ(g_gameConfig.getTileMaxElevation(), 24);
    EXPECT_EQ(g_gameConfig.getStaticDurationPerCharacter(), 60);
    EXPECT_EQ(g_gameConfig.getMinStaticTextDuration(), 3000);
    EXPECT_EQ(g_gameConfig.getPlayerDiagonalWalkSpeed(), 3.0);
    EXPECT_EQ(g_gameConfig.getStaticTextFontName(), "ini-font");
    EXPECT_EQ(g_gameConfig.getWidgetTextFontName(), "verdana-11px-antialised"); // empty setting: untouched
}

// Reading stops at the first value that cannot be converted, here "fast". What stands before it in
// the text is kept, what follows stays at its default, and the ini fonts are applied even so.
TEST_F(GameConfigTest, FailedValueKeepsEarlierKeysAndDefaultsLaterOnes)
{
    setIniFonts("item-count = ini-count\n");
    setup("game\n"
          "  sprite-size: 64\n"
          "  map\n"
          "    viewport: 10 7\n"
          "    max-z: 12\n"
          "  creature\n"
          "    diagonal-walk-speed: -1.5\n"
          "  render\n"
          "    invisible-ticks-per-frame: 300\n"
          "    item-ticks-per-frame: fast\n"
          "    effect-ticks-per-frame: 40\n"
          "  tile\n"
          "    max-things: 20\n"
          "font\n"
          "  static-text: later-font\n");
    g_gameConfig.init();
    EXPECT_EQ(loggedCount("Failed to read config luml '/data/setup': "), 1);
    EXPECT_TRUE(logged("failed to cast node value 'fast'"));
    EXPECT_EQ(g_gameConfig.getSpriteSize(), 64);
    EXPECT_EQ(g_gameConfig.getMapViewPort(), Size(10, 7));
    EXPECT_EQ(g_gameConfig.getMapMaxZ(), 12);
    // Creature and player both have a diagonal-walk-speed; the group decides which one is set, and
    // negative values are accepted.
    EXPECT_EQ(g_gameConfig.getCreatureDiagonalWalkSpeed(), -1.5);
    EXPECT_EQ(g_gameConfig.getPlayerDiagonalWalkSpeed(), 3.0); // the other group's key
    EXPECT_EQ(g_gameConfig.getInvisibleTicksPerFrame(), 300);
    EXPECT_EQ(g_gameConfig.getItemTicksPerFrame(), 500);
    // The text says 40, but this key comes after the failed one, so the default of 75 remains. The
    // same holds for max-things and the static-text font below.
    EXPECT_EQ(g_gameConfig.getEffectTicksPerFrame(), 75);
    EXPECT_EQ(g_gameConfig.getTileMaxThings(), 10);
    EXPECT_EQ(g_gameConfig.getStaticTextFontName(), "verdana-11px-rounded");
    EXPECT_EQ(g_gameConfig.getItemCountFontName(), "ini-count");
}

// The program reads the setup before the graphics start (they take its sprite size), before
// "config.ini" is read; the client's init later applies the ini fonts without reading the
// setup again, and after terminate a new init reads it afresh.
TEST_F(GameConfigTest, SetupReadBeforeInitIsReadOnceUntilTerminate)
{
    setup("game\n  sprite-size: 64\nfont\n  static-text: setup-font\n");
    g_gameConfig.loadSetup();
    EXPECT_EQ(g_gameConfig.getSpriteSize(), 64);
    EXPECT_EQ(g_gameConfig.getStaticTextFontName(), "setup-font");

    // This second text must go unnoticed by the init below: the setup already counts as read, so
    // the sprite size stays 64 and not 16. Only the ini font changes.
    setup("game\n  sprite-size: 16\n");
    setIniFonts("static-text = ini-font\n");
    g_gameConfig.init();
    EXPECT_EQ(g_gameConfig.getSpriteSize(), 64);
    EXPECT_EQ(g_gameConfig.getStaticTextFontName(), "ini-font");

    // terminate() also forgets that the setup was read, so the next init() picks up the 16 written
    // earlier.
    g_gameConfig.terminate();
    g_gameConfig.init();
    EXPECT_EQ(g_gameConfig.getSpriteSize(), 16);
}

// The accepted form is an optional minus, digits, and optionally a point with digits on both
// sides; an empty value counts as 0. Exponents, "inf" and a bare or doubled minus are refused, and
// so are 400 nines, which are well formed but beyond the range of a double.
TEST_F(GameConfigTest, RealNumbersOfTheWalkSpeeds)
{
    struct Case
    {
        std::string text;
        bool accepted;
        double value;
    };
    const Case cases[] = {
        {"-1.5", true, -1.5},
        {"15", true, 15.0},
        {"2.25", true, 2.25},
        {"", true, 0.0},
        {"1.5.0", false, 0},
        {"1-5", false, 0},
        {".5", false, 0},
        {"5.", false, 0},
        {"1e3", false, 0},
        {"-", false, 0},
        {"inf", false, 0},
        {"--1", false, 0},
        {std::string(400, '9'), false, 0},
    };
    for (const Case& c : cases) {
        // Without the reset, init() would not read the next text, and a value from the case before
        // could pass for this one's.
        g_gameConfig.reset();
        g_logger.clearHistory();
        // The max-things line after the number shows whether reading went on: 7 if the number was
        // accepted, the default 10 if it ended the reading.
        setup("game\n  player\n    diagonal-walk-speed: " + c.text + "\n  tile\n    max-things: 7\n");
        g_gameConfig.init();
        if (c.accepted) {
            // Exact comparison is fine here, as -1.5, 15, 2.25 and 0 all have exact binary forms.
            EXPECT_EQ(g_gameConfig.getPlayerDiagonalWalkSpeed(), c.value) << c.text;
            EXPECT_EQ(g_gameConfig.getTileMaxThings(), 7) << c.text;
            EXPECT_FALSE(logged("Failed to read config luml")) << c.text;
        } else {
            EXPECT_EQ(g_gameConfig.getPlayerDiagonalWalkSpeed(), 3.0) << c.text;
            EXPECT_EQ(g_gameConfig.getTileMaxThings(), 10) << c.text; // the reading ended
            EXPECT_TRUE(logged("failed to cast node value '" + c.text + "' to type 'double'")) << c.text;
        }
    }
}

// Numbers too large for their field are cut to its width, not refused. The test for zero is made
// on the cut value; a zero there is reported and the default kept, while the reading goes on.
TEST_F(GameConfigTest, IntegersKeepTheirLowBitsAndDivisorsRefuseZero)
{
    setup("game\n"
          "  sprite-size: 300\n"
          "  render\n"
          "    item-ticks-per-frame: 0\n"
          "    missile-ticks-per-frame: 65536\n"
          "    animated-text-duration: 70000\n"
          "  map\n"
          "    sea-floor: 6\n");
    g_gameConfig.init();
    // The sprite size has 8 bits: 300 - 256 = 44.
    EXPECT_EQ(g_gameConfig.getSpriteSize(), 44);
    EXPECT_EQ(g_gameConfig.getItemTicksPerFrame(), 500);
    EXPECT_EQ(g_gameConfig.getMissileTicksPerFrame(), 75); // 65536 keeps 0 in 16 bits
    // 70000 - 65536 = 4464 is what fits in 16 bits.
    EXPECT_EQ(g_gameConfig.getAnimatedTextDuration(), uint16_t(70000));
    EXPECT_EQ(g_gameConfig.getMapSeaFloor(), 6); // the reading went on
    // One report for the plain 0 of the item ticks, one for the missile ticks that became 0 when
    // cut.
    EXPECT_EQ(loggedCount("must not be 0"), 2);
    EXPECT_FALSE(logged("Failed to read config luml"));

    g_gameConfig.reset();
    setup("game\n  sprite-size: 256\n");
    g_gameConfig.init();
    // 256 leaves 0 in 8 bits, so the default of 32 stands.
    EXPECT_EQ(g_gameConfig.getSpriteSize(), 32);
}

// init() takes the font entries as plain text; loadFonts() then turns those of the form file|size
// into loaded fonts and replaces the entry by the resulting font's name.
TEST_F(GameConfigTest, LoadFontsResolvesDescriptorsAndNames)
{
    ttfwriter::FontSpec spec;
    spec.glyphs.push_back({'a', 500, 50, 0, 450, 500});
    put("fonts/box.ttf", ttfwriter::makeFont(spec));
    g_fonts.init();

    setup("font\n"
          "  creature-text: /fonts/box.ttf|12\n"
          "  static-text: /fonts/box.ttf|10|2|#ff0000\n"
          "  animated-text: /fonts/box.ttf|\n"
          "  widget: x.ttf|0\n"
          "  item-count: /fonts/box.ttf|big\n");
    g_gameConfig.init();
    g_gameConfig.loadFonts();

    // The name is built from the file name without folder and extension, and the size.
    EXPECT_EQ(g_gameConfig.getLoadedCreatureNameFontName(), "box_12");
    EXPECT_EQ(g_gameConfig.getCreatureNameFontName(), "box_12");
    EXPECT_EQ(g_gameConfig.getStaticTextFont()->getName(), g_gameConfig.getStaticTextFontName());
    // The same file with further parts in its descriptor has to get a name of its own, or it would
    // be confused with a plainly rendered one.
    EXPECT_NE(g_gameConfig.getStaticTextFontName(), "box_12");
    EXPECT_TRUE(g_fonts.fontExists(g_gameConfig.getStaticTextFontName()));
    // A file name with a single '|' and a size of 0 stay as written; their lookups fall back.
    EXPECT_EQ(g_gameConfig.getAnimatedTextFontName(), "/fonts/box.ttf|");
    EXPECT_EQ(g_gameConfig.getWidgetTextFontName(), "x.ttf|0");
    EXPECT_TRUE(logged("Font 'x.ttf|0' not found"));
    EXPECT_EQ(g_gameConfig.getWidgetTextFont(), g_fonts.getDefaultFont());
    // The widget font found by loadFonts() is also handed to the font manager as its default for
    // widgets, even when it is only the fallback.
    EXPECT_EQ(g_fonts.getDefaultWidgetFont(), g_gameConfig.getWidgetTextFont());
    EXPECT_EQ(g_gameConfig.getItemCountFontName(), "/fonts/box.ttf|big");

    // terminate() lets go of the font pointers, so it runs before the font manager itself is shut
    // down.
    g_gameConfig.terminate();
    EXPECT_FALSE(g_gameConfig.getStaticTextFont());
    g_fonts.terminate();
}

TEST_F(GameConfigTest, ATextWithoutItsFontIsReportedOnceWithTheConfiguredName)
{
    // A text role: the getter that reports a missing font, and the exact line it is expected to
    // log.
    struct Role
    {
        const BitmapFontPtr& (GameConfig::*font)() const;
        std::string line;
    };
    const Role roles[] = {
        {&GameConfig::getCreatureNameFont, "Font '/fonts/box.ttf|12' is not loaded: creature names are not drawn"},
        {&GameConfig::getAnimatedTextFont, "Font 'lost-font' is not loaded: floating texts are not drawn"},
        {&GameConfig::getStaticTextFont, "Font 'verdana-11px-rounded' is not loaded: speech texts are not drawn"},
    };
    // Asking twice shows that a repeated request for a missing font adds no second line to the
    // log.
    auto requestEachTwice = [&] {
        for (const Role& role : roles) {
            (g_gameConfig.*role.font)();
            (g_gameConfig.*role.font)();
        }
    };
    // The manager must be empty, fallback included, since otherwise a lookup of an unknown name
    // would still return a font.
    g_fonts.clearFonts();
    setup("font\n"
          "  creature-text: /fonts/box.ttf|12\n"
          "  animated-text: lost-font\n");
    g_gameConfig.init();

    // Before loadFonts, and after one that found nothing to load: once per role each time.
    requestEachTwice();
    for (const Role& role : roles)
        EXPECT_EQ(loggedCount(role.line), 1) << role.line;
    // Another loadFonts() allows one new report per role. The history is not cleared in between,
    // so the count goes from 1 to 2.
    g_gameConfig.loadFonts();
    requestEachTwice();
    for (const Role& role : roles)
        EXPECT_EQ(loggedCount(role.line), 2) << role.line;

    // Once the font is there, nothing more is said.
    ttfwriter::FontSpec spec;
    spec.glyphs.push_back({'a', 500, 50, 0, 450, 500});
    put("fonts/box.ttf", ttfwriter::makeFont(spec));
    g_fonts.init();
    g_gameConfig.loadFonts();
    // Removes the earlier reports, which would otherwise be counted below. "lost-font" still does
    // not exist, but its role now gets a fallback font and stays silent.
    g_logger.clearHistory();
    requestEachTwice();
    EXPECT_EQ(loggedCount("is not loaded"), 0);
    EXPECT_EQ(g_gameConfig.getCreatureNameFont()->getName(), "box_12");
    g_gameConfig.terminate();
    g_fonts.terminate();
}

} // namespace

namespace {

// The shipped setup and the fuzz seed of the defaults state every key the reader knows (its
// list of keys), each at its default: the shipped fonts are the work directory's own.
TEST_F(GameConfigTest, ShippedSetupStatesTheDefaults)
{
    const struct
    {
        const char* file;
        // False for a setup that names fonts of its own: its font keys must be stated, but are not
        // compared with the defaults.
        bool defaultFonts;
    } files[] = {{"/data/data/setup.luml", false}, {"/tests/fuzz/corpus/gamesetup/defaults.luml", true}};
    const GameConfig defaults;
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        std::ifstream in(std::string(VELMORA_SOURCE_DIR) + f.file, std::ios::binary);
        ASSERT_TRUE(in);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        // Parsed a second time, apart from the configuration, because a key left out and a key
        // stated at its default give the same value there.
        const LUMLDocumentPtr doc = LUMLDocument::parseString(text);
        g_gameConfig.reset();
        g_logger.clearHistory();
        setup(text);
        g_gameConfig.init();
        EXPECT_FALSE(logged("Failed to read config luml"));
        EXPECT_FALSE(logged("must not be 0"));
        // An empty key list would let the loop below pass without checking anything.
        ASSERT_FALSE(GameConfig::setupKeys().empty());
        for (const GameConfig::SetupKey& key : GameConfig::setupKeys()) {
            const std::string name = std::string(key.group) + "/" + std::string(key.name);
            // Font keys sit under the top-level "font", all others under "game". A key with an
            // empty group lies directly in "game", as sprite-size does; one of the group "render"
            // needs a further step down.
            LUMLNodePtr group = doc->get(key.group == "font" ? "font" : "game");
            if (group && !key.group.empty() && key.group != "font")
                group = group->get(key.group);
            EXPECT_TRUE(group && group->get(key.name)) << name << " is not stated";
            if (key.group == "font" && !f.defaultFonts)
                continue;
            // The field is a variant of member pointers of different types; the visitor reads the
            // same member from both objects, whatever its type.
            EXPECT_TRUE(std::visit([&](auto member) { return g_gameConfig.*member == defaults.*member; }, key.field))
                << name << " is not stated at its default";
        }
    }
    g_gameConfig.reset();
    // The loop ended with the other file, so the shipped setup is loaded again before its fonts
    // are resolved.
    std::ifstream in(VELMORA_SOURCE_DIR "/data/data/setup.luml", std::ios::binary);
    setup(std::string(std::istreambuf_iterator<char>(in), {}));
    g_gameConfig.init();

    // Its fonts are ones the work directory finds: DejaVu Sans from the system's fonts, in the
    // folder the shipped init.lua mounts.
    const std::string systemFonts = "/usr/share/fonts/truetype/dejavu";
    // The comparisons above have run by now, so a system without this font skips only the font
    // part. No search path has been added yet that would need removing.
    if (!std::filesystem::exists(systemFonts + "/DejaVuSans.ttf"))
        GTEST_SKIP() << "no DejaVu Sans in " << systemFonts;
    ASSERT_TRUE(g_resources.addSearchPath(systemFonts));
    g_fonts.init();
    g_gameConfig.loadFonts();
    // A lookup that falls back to another font logs "not found", so the absence of that text shows
    // that each name was resolved itself.
    EXPECT_FALSE(logged("not found"));
    for (const std::string& name :
         {g_gameConfig.getLoadedCreatureNameFontName(), g_gameConfig.getLoadedAnimatedTextFontName(),
          g_gameConfig.getLoadedStaticTextFontName(), g_gameConfig.getLoadedWidgetTextFontName(),
          g_gameConfig.getItemCountFontName()})
        EXPECT_TRUE(g_fonts.fontExists(name)) << name;
    g_gameConfig.terminate();
    g_fonts.terminate();
    // The search paths are global, so the folder is taken out again for the tests that follow.
    g_resources.removeSearchPath(systemFonts);
}

} // namespace
