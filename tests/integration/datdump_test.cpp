// The thing-type dump run from the real binary, without a display.

#include <nlohmann/json.hpp>

#include "integration/clientrun.h"
#include "support/thingtype_writer.h"

using namespace clientrun;

namespace {

// Runs the client with DISPLAY unset, as on a machine without a display.
RunResult runHeadless(const fs::path& cwd, const std::vector<std::string>& args)
{
    const char* display = std::getenv("DISPLAY");
    // The value is copied before unsetenv, which can leave the pointer from getenv dangling.
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    RunResult r = runClient(cwd, args);
    // After unsetenv the pointer serves only as a null test. DISPLAY that was unset stays unset,
    // and one that was set to an empty string comes back as empty.
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
    return r;
}

} // namespace

TEST(DatDump, WritesEveryThingTypeAsJson)
{
    WorkDir work;
    work.write("init.lua", "error('init.lua must not run')");
    thingfile::File file;
    file.signature = 0x12345678;
    thingfile::Record ground;
    ground.attributes.u8(0).u16(150).u8(25).u16(4).u16(5); // ground speed, displacement
    file.items.push_back(ground);
    // A record without attributes shows below how the dump writes absent values.
    file.items.push_back(thingfile::Record{});
    file.creatures.push_back(thingfile::Record{});
    thingfile::Layout layout; // 1098: 32-bit sprite ids, animations, creature frame groups
    layout.creatureGroups = true;
    work.write("data/things/1098/Velmora.dat", thingfile::writeFile(file, layout));

    // The number in the option selects the data/things/1098 directory written above.
    const RunResult r =
        runHeadless(work.dir(), {"--dump-dat-to-json=1098", "--dump-dat-output=" + (work.dir() / "out.json").string()});
    ASSERT_TRUE(r.exited) << r.output;
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // ordered_json keeps keys in file order. Plain nlohmann::json sorts them, and the order checks
    // below would then say nothing about the dump.
    const auto doc = nlohmann::ordered_json::parse(readFile(work.dir() / "out.json"));

    std::vector<std::string> keys;
    for (const auto& [key, value] : doc.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"datSignature", "contentRevision", "clientVersion", "categories"}));
    EXPECT_EQ(doc["datSignature"], 0x12345678);
    // The low 16 bits of the signature: 0x12345678 & 0xFFFF is 0x5678.
    EXPECT_EQ(doc["contentRevision"], 0x5678);
    EXPECT_EQ(doc["clientVersion"], 1098);

    const auto& items = doc["categories"]["items"];
    // Asserted, not just expected, because items[0] and items[1] are read next through a const
    // reference, where an index past the end is undefined.
    ASSERT_EQ(items.size(), 2u);
    std::vector<std::string> itemKeys;
    for (const auto& [key, value] : items[0].items())
        itemKeys.push_back(key);
    EXPECT_EQ(itemKeys,
              (std::vector<std::string>{"id", "category", "name", "size", "patterns", "animationPhases", "displacement",
                                        "groundSpeed", "elevation", "light", "minimapColor", "lensHelp", "flags"}));
    // Item ids start at 100, so the record at index 0 gets id 100.
    EXPECT_EQ(items[0]["id"], 100);
    EXPECT_EQ(items[0]["groundSpeed"], 150);
    EXPECT_EQ(items[0]["displacement"], (nlohmann::ordered_json{{"x", 4}, {"y", 5}}));
    EXPECT_EQ(items[0]["flags"].size(), 45u);
    EXPECT_EQ(items[0]["flags"].begin().key(), "floorChange");
    EXPECT_EQ(items[0]["flags"]["ground"], true);
    EXPECT_EQ(items[0]["flags"]["hasDisplacement"], true);
    // Container is a string even among the flags, unlike the boolean ground and hasDisplacement.
    EXPECT_EQ(items[0]["flags"]["container"], "none");
    // An item keeps the key of an attribute it lacks and holds the string "none", not null or 0.
    EXPECT_EQ(items[1]["groundSpeed"], "none");
    EXPECT_EQ(items[1]["light"], "none");

    const auto& creature = doc["categories"]["creatures"][0];
    EXPECT_EQ(creature["category"], "creatures");
    // Creatures differ from items here: these keys are left out altogether instead of being
    // written as "none".
    EXPECT_FALSE(creature.contains("flags"));
    EXPECT_FALSE(creature.contains("light"));
    EXPECT_FALSE(creature.contains("groundSpeed"));
    EXPECT_FALSE(creature.contains("description"));
    EXPECT_TRUE(doc["categories"]["effects"].empty());
}

TEST(DatDump, MissingFileExitsWithTheError)
{
    WorkDir work;
    work.write("init.lua", "error('init.lua must not run')");
    // No data was written for 1100, so the path in the expected message follows from the option's
    // number alone.
    const RunResult r = runHeadless(work.dir(), {"--dump-dat-to-json=1100"});
    ASSERT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("unable to load DAT file: data/things/1100/Velmora.dat"), std::string::npos) << r.output;
}
