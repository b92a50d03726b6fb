// Writes the seed corpus of every fuzz target into tests/fuzz/corpus/<target>/ (the
// directory given as the only argument): small valid inputs of each format made by our own
// writers, plus the inputs of crashes found and fixed, which stay as regression cases. Inputs
// a fuzzing run found are kept there too, as found (named regression-<what>-<hash>): this
// program writes beside them and removes nothing.
// Run by hand after changing a writer: build/test/tests/fuzz_make_corpus tests/fuzz/corpus

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/resources/binarytree.h"
#include "core/resources/resource_fixtures.h"
#include "core/resources/filestream.h"
#include "sounds.pb.h"
#include "support/game_cyclopedia_builders.h"
#include "support/game_forge_builders.h"
#include "support/game_store_builders.h"
#include "support/game_map_builder.h"
#include "support/game_player_builders.h"
#include "support/game_trade_builders.h"
#include "support/game_world_builders.h"
#include "support/net_frames.h"
#include "net/relayframes.h"
#include "support/game_testserver.h"
#include "support/ogg_writer.h"
#include "game/view/minimap.h"
#include "support/png_writer.h"
#include "support/satellite_writer.h"
#include "support/sprite_writer.h"
#include "support/ttf_writer.h"
#include "catalog_fixture.h"
#include "make_corpus_readers.h"
#include "protocolgame_versions.h"
#include "sessionseeds.h"

namespace fs = std::filesystem;

namespace {

// Root of the corpus tree and the state the seeders share. main sets it from the argument before
// it calls the first seeder, and seed() joins every path to it, so the seeders need no path of
// their own. While it is empty, g_root / target is a path relative to the working directory, so a
// seeder must not run before that assignment.
fs::path g_root;

// Writes one input as <root>/<target>/<name>. A file of the same name is replaced and all others
// are left alone, so a second run gives the same set again, and two seeds of one target that share
// a name leave the later one. main also hands this function to writeReaderSeeds, so its signature
// is part of that call.
void seed(const std::string& target, const std::string& name, const std::string& bytes)
{
    // Does nothing when the folder is already there, so no seeder has to prepare its target first.
    // If the folder cannot be made, this overload throws std::filesystem::filesystem_error.
    fs::create_directories(g_root / target);
    // Binary mode keeps a 0x0A byte from being translated on platforms that do so. The stream is a
    // temporary, closed at the end of the statement, so the file is complete when the call
    // returns. The whole std::string is written, zero bytes included; that is why literals
    // containing \x00 are built with an explicit length, as a plain literal would end at the first
    // zero.
    std::ofstream(g_root / target / name, std::ios::binary) << bytes;
}

// A seed of the game-session target written in its earlier form (sessionseeds.h).
void sessionSeed(const std::string& name, const std::string& selectorForm)
{
    // The one place where the selector form is turned into what the target reads today. Callers
    // pass a selector byte followed by the message bytes and can stay as they are when the
    // target's input form changes.
    seed("protocolgame", name, sessionseeds::fromSelectorForm(selectorForm));
}

// Copies all that a writer put into a memory stream. An empty stream gives an empty string. The
// read length is a uint32_t, so this suits streams below 4 GiB.
std::string bytesOf(const std::shared_ptr<FileStream>& stream)
{
    std::string bytes(stream->size(), '\0');
    // The writer leaves the position behind its last byte; without going back to 0 the read would
    // start at the end and find nothing.
    stream->seek(0);
    stream->read(bytes.data(), 1, uint32_t(bytes.size()));
    return bytes;
}

// Covers the PNG forms a decoder takes separate paths for: 8-bit RGBA, interlaced, palette with
// packed indexes, 16-bit grey, and animations with and without a hidden default image. The specs
// are built by copying the one before and changing a few fields, so an edit to an earlier spec
// also changes the later ones.
void pngSeeds()
{
    fixtures::PngSpec rgba;
    rgba.width = rgba.height = 4;
    // 4 x 4 pixels of 4 channels make 64 samples. The values run 0, 4, 8 up to 63 * 4 = 252, which
    // still fits the 8 bits of a sample.
    for (int i = 0; i < 64; ++i)
        rgba.samples.push_back(uint16_t(i * 4));
    seed("png", "rgba-4x4.png", fixtures::writePng(rgba));
    // The same pixels as above, only stored in interlaced order, so both files should decode to
    // one picture.
    fixtures::PngSpec interlaced = rgba;
    interlaced.interlace = true;
    seed("png", "rgba-interlaced.png", fixtures::writePng(interlaced));
    fixtures::PngSpec palette;
    palette.width = 3;
    palette.height = 2;
    // Colour type 3 means that samples are palette indexes. At 2 bits an index can be 0 to 3, and
    // the 12 palette bytes below are exactly four RGB colours, so index 3 picks the last one (9,
    // 9, 9).
    palette.colourType = 3;
    palette.bitDepth = 2;
    palette.samples = {0, 1, 2, 3, 2, 1};
    palette.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    // One alpha byte for each of the first palette entries: entry 0 gets 0x80 and entry 1 gets
    // 0xff. PNG lets this list be shorter than the palette; entries 2 and 3 then count as opaque.
    palette.trns = std::string("\x80\xff", 2);
    seed("png", "palette-2bit.png", fixtures::writePng(palette));
    fixtures::PngSpec grey16;
    grey16.width = grey16.height = 2;
    grey16.colourType = 0;
    grey16.bitDepth = 16;
    // Samples are held in 16 bits for the sake of this form: 1000 and 40000 need both bytes, and
    // 65535 is the largest value.
    grey16.samples = {0, 1000, 40000, 65535};
    seed("png", "grey-16bit.png", fixtures::writePng(grey16));

    fixtures::ApngSpec animation;
    animation.width = animation.height = 2;
    fixtures::ApngFrame first;
    first.width = first.height = 2;
    // 2 x 2 pixels of 4 bytes. The first frame fills the whole canvas, as APNG requires when the
    // default image is also the first frame. Its delay is the fraction 1/10, a tenth of a second.
    first.rgba.assign(16, 200);
    first.delayNum = 1;
    first.delayDen = 10;
    fixtures::ApngFrame second;
    second.width = second.height = 1;
    // A 1 x 1 frame at (1, 1) covers just the lower right pixel of the 2 x 2 canvas, so the rest
    // of the picture has to come from the frame before.
    second.x = second.y = 1;
    second.rgba = {1, 2, 3, 4};
    // In APNG, dispose 1 clears the frame's area afterwards and blend 1 draws the frame over the
    // canvas instead of replacing it. The third frame changes dispose to 2, which puts the
    // previous content back, so the three frames between them use different disposals.
    second.dispose = 1;
    second.blend = 1;
    // Takes size, pixels and blending from the second frame and moves to x = 0; y stays 1, so it
    // covers the lower left pixel.
    fixtures::ApngFrame third = second;
    third.x = 0;
    third.dispose = 2;
    animation.frames = {first, second, third};
    seed("png", "apng-3-frames.png", fixtures::writeApng(animation));
    // The same three frames, but the default image is a separate picture (16 bytes, 2 x 2 RGBA)
    // that is not part of the animation. A reader must skip it when it collects the frames.
    fixtures::ApngSpec hidden = animation;
    hidden.hiddenDefault = std::vector<uint8_t>(16, 77);
    seed("png", "apng-hidden-default.png", fixtures::writeApng(hidden));
}

void binaryTreeSeeds()
{
    auto stream = std::make_shared<FileStream>("tree.bin", std::string_view());
    {
        // The writer lives in its own scope, so it is gone before bytesOf rewinds and reads the
        // stream. The first three values are written before any startNode and belong to the root.
        // Three startNode calls face four endNode calls: the last one closes the root.
        OutputBinaryTree out(stream);
        out.addU8(1);
        out.addU16(0xFEFF); // marker bytes in the data are escaped
        out.addString("items");
        // Node 2 holds node 3, so the reader has to go two levels below the root and come back
        // before it meets node 4, a sibling of node 2.
        out.startNode(2);
        out.addU32(7);
        out.addPoint(Point(10, 20));
        out.startNode(3);
        out.addU8(3);
        out.addString("deep");
        out.endNode();
        out.endNode();
        out.startNode(4);
        out.addPosition(100, 200, 7);
        out.endNode();
        out.endNode();
    }
    seed("binarytree", "nested.bin", bytesOf(stream));
    // A skip of 0xFFFFFFFB bytes once wrapped round to a position behind the current one.
    seed("binarytree", "skip-wraps.bin", std::string("\xFE\x05\xFB\xFF\xFF\xFF\x05\xFF", 8));
    // Node starts nested far deeper than the reader follows.
    seed("binarytree", "too-deep.bin", "\xFE\x01" + std::string(1000, '\xFE'));
}

void bitmapFontSeeds()
{
    // Only the keys for name, sheet, glyph size and height; everything else is left to the font's
    // own defaults. The next seed sets the optional keys too, and names its sheet by an absolute
    // path instead of a relative one.
    seed("bitmapfont", "measured.lufont",
         "Font\n  name: seed\n  texture: sheet.png\n  glyph-size: 8 16\n  height: 14\n");
    seed("bitmapfont", "all-keys.lufont",
         "Font\n  name: seed\n  texture: /sheet.png\n  glyph-size: 8 16\n  height: 14\n  first-glyph: 0\n"
         "  fixed-glyph-width: 6\n  space-width: 3\n  y-offset: 2\n  spacing: 1 4\n");
    // The cell height times the last row overflowed int and passed the sheet check.
    seed("bitmapfont", "tall-cells.lufont", "Font\n  texture: small.png\n  glyph-size: 8 10000000\n  height: 1\n");
    seed("bitmapfont", "missing-sheet.lufont", "Font\n  texture: gone.png\n  glyph-size: 8 16\n  height: 14\n");
}

void textFormSeeds()
{
    // Short texts for several value forms in one target: colours by hex, function and name, then
    // points, rectangles and numbers. Valid and broken forms stand side by side; 99999999999 in
    // huge-rgb does not fit a 32-bit integer.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"hex-alpha", "#ff000080"},
        {"short-hex", "#f08"},
        {"bad-hex", "#zz0000"},
        {"rgb", "rgb(1, 2, 3)"},
        {"bad-rgb", "rgb(x,0,0)"},
        {"huge-rgb", "rgb(1,2,99999999999)"},
        {"hsla", "hsla(120, 50%, 50%, 0.5)"},
        {"name", "darkred"},
        {"point", "10 -20"},
        {"rect", "1 2 3 4"},
        {"float", "-0.5"},
    };
    // The first half of a pair becomes the file name, so it has to be unique in the table, or the
    // later text replaces the earlier one.
    for (const auto& [name, text] : texts)
        seed("textforms", name + ".txt", text);
}

void lumlSeeds()
{
    // The file itself holds text: "a \"quoted\" line"; the additional backslashes belong to the
    // C++ literal. The seed mixes a base style, nested nodes, a comment, a dotted key, an & key
    // and a list with dashes, so one input reaches many of the parser's branches.
    seed("luml", "widget.luml",
         "Panel < UIWidget\n  id: main\n  size: 100 50\n  // a comment\n  Label\n    text: \"a \\\"quoted\\\" line\"\n"
         "    anchors.fill: parent\n  &margin: 4\n  list:\n    - one\n    - two\n");
    // The two lines after the bar are indented deeper than the key. The block ends where the
    // indentation falls back, at "value".
    seed("luml", "multiline.luml", "Node\n  text: |\n    first\n    second\n  value: ~\n");
}

void particleSeeds()
{
    // One effect with an emitter and two affectors, and the particle type it refers to by name:
    // "particle-type: spark" needs the Particle block called spark. The three colours go with
    // three stops: red at 0, #ffff0080 at 0.4 and blue at 1, so the two lists must keep the same
    // length when edited.
    seed("particles", "effect.lups",
         "Effect\n  name: sparks\n  description: a few sparks\n  System\n    Emitter\n      particle-type: spark\n"
         "      delay: 0.1\n      duration: 2\n      burst-rate: 4\n      burst-count: 8\n"
         "    GravityAffector\n      angle: 270\n      gravity: 20\n"
         "    AttractionAffector\n      position: 10 10\n      acceleration: 40\n      velocity-reduction-percent: 50\n"
         "      repelish: true\n"
         "Particle\n  name: spark\n  min-velocity: 10\n  max-velocity: 80\n  velocity-angle: 90\n  duration: 1.5\n"
         "  start-size: 4 4\n  final-size: 1 1\n  random-size-multiplier: 0.5 2\n  colors: red #ffff0080 blue\n"
         "  colors-stops: 0 0.4 1\n  composition-mode: addition\n  ignore-physics-after: 1\n");
    // Extreme but well-formed numbers: a huge speed, a tiny lifetime, a huge rate. The burst count
    // of 2000000000 still fits a signed 32-bit integer, whose largest value is 2147483647.
    seed(
        "particles", "hostile.lups",
        "Particle\n  name: p\n  velocity: 100000000000000000000000000000000000000\n  duration: 0.000000000000000000000000000001\n"
        "  size: 1 2000000000\nEffect\n  name: e\n  System\n    Emitter\n      particle-type: p\n"
        "      burst-rate: 1000000000000000000000000000000\n      burst-count: 2000000000\n");
    // A particle that lives long enough to drift out of the int range was drawn with its
    // saturated rectangle's corner plus one computed in int.
    seed("particles", "regression-far-drift.lups",
         "Particle\n  name: far\n  velocity: 100000000000000000000000000000000000000\n  duration: 10\n"
         "Effect\n  name: e\n  System\n    Emitter\n      particle-type: far\n      burst-count: 1\n");
}

void netSeeds()
{
    // Flags (version, checksum, sequence, XTEA), a getter script, then length-prefixed packets.
    std::string plain("\x00\x03\x00\x01\x04", 5);
    // Nine bytes: 06 00, then 05 00 and the five letters of "hello". The explicit length is needed
    // because of the zero bytes.
    const std::string body("\x06\x00\x05\x00hello", 9);
    // Adds the packet behind its length as two bytes, low byte first: 09 00 here. The high byte is
    // a constant zero, so this way of writing it holds for packets under 256 bytes.
    plain += char(body.size()) + std::string(1, '\0') + body;
    seed("net", "plain-frame.bin", plain);
    std::string checked("\x03\x02\x02\x04", 4);
    // The frame carries its own size in front: 0a 00 is 10, for the four checksum bytes and the
    // six bytes after them. The checksum bytes are constants, not computed from the data. The
    // outer prefix added below then says 12 (0c 00), as it counts the size field as well.
    const std::string frame("\x0a\x00\x11\x22\x33\x44\x01\x02\x03\x04\x05\x06", 12);
    checked += char(frame.size()) + std::string(1, '\0') + frame;
    seed("net", "checksum-frame.bin", checked);
}

// Seeds for three targets that read text from the web: style sheets, pages, and the JSON of the
// login service. The css and html inputs have no selector byte; the file is the text itself.
void webSeeds()
{
    seed("css", "rules.css",
         "div > p.a { color: red; margin: 1px 2px }\n#x:hover, li:nth-child(2n+1) { width: 10px }\n");
    seed("html", "nested.html", "<div id=a class='b c'><p>text<b>bold</b></p><ul><li>1</li><li>2</li></ul></div>");
    seed("html", "table.html", "<table><tr class=row><td>1</td><td>2</td></tr></table><br/>&amp;&lt;<!-- note -->");
    // Blank text before an unclosed "{{" was dropped unless a tag split the braces, so this
    // serialised to "\f{{", which serialised again to "{{".
    seed("html", "regression-blank-before-braces.html", std::string("\x0c{</>{", 6));
    // The shape of an accepted login: a session object with its key, and playdata with worlds and
    // characters. The refused form below has neither, just the error code and message, so a reader
    // has to decide by what is present.
    seed("login", "success.json",
         R"({"session":{"sessionkey":"abc","b":1},"playdata":{"worlds":[{"name":"W","port":7172}],"characters":[]}})");
    seed("login", "refused.json", R"({"errorCode":3,"errorMessage":"Bad"})");
    seed("login", "request.json",
         R"({"authenticatorToken":"T","email":"e","password":"p","stayloggedin":true,"token":"T","type":"login"})");
    // The top level is a list instead of an object, names stand at several depths, and a number of
    // 1e300 and an escaped character are among the values.
    seed("login", "nested.json", R"([{"a_token":"x","list":[{"Cookie":{"v":1}}]},1e300,"\u00e9"])");
    // A login answer that is not JSON at all, such as a web server in front of the service may
    // send.
    seed("login", "page.html", "<html><body>Service unavailable</body></html>");
    // A session nested 100,000 deep overflowed the stack when it was written back as text.
    seed("login", "regression-deep-session.json",
         R"({"session":)" + std::string(100000, '[') + std::string(100000, ']') +
             R"(,"playdata":{"worlds":[],"characters":[]}})");
}

void gameSeeds()
{
    // The first byte picks the layout (client version and features); the rest is the record.
    for (int layout = 0; layout < 4; ++layout) {
        // The same 17 record bytes go behind each of the four selector values, so one record is
        // read in four layouts. A field that exists in only some of them shifts everything after
        // it.
        std::string record(1, char(layout));
        record += std::string("\x00\x01\x02\x03\x04\x05\x06\x07\xFF\x01\x01\x20\x20\x01\x00\x02\x00", 17);
        seed("game", "layout-" + std::to_string(layout) + ".bin", record);
    }
}

// The game-session target's first seeds, in its earlier selector form (sessionSeed writes them
// in the present one): the first byte picks the client version and features, the rest is one
// network message of server messages made by the scripted server's builders.
void protocolGameSeeds()
{
    // Turns a message body into the string type that seed works on, byte for byte. The other
    // seeders of server messages repeat this small lambda.
    const auto bytes = [](const gametest::Bytes& body) { return std::string(body.begin(), body.end()); };
    gametest::Profile profile;
    // cat joins the messages into one body, so the session reads them one after another from a
    // single network message. A message read too short or too long makes the next one start at the
    // wrong byte.
    const gametest::Bytes session = gametest::cat(
        {gametest::msg::loginAdvice("advice"), gametest::msg::loginWait("wait", 5), gametest::msg::sessionEnd(1),
         gametest::msg::features({{10, 1}, {200, 1}}), gametest::msg::extendedOpcode(0, ""),
         gametest::msg::extendedOpcode(7, "data"), gametest::msg::serverError(1, "err"), gametest::msg::bugReport(true),
         gametest::msg::updateNeeded("sig"), gametest::msg::loginError("no")});
    sessionSeed("session-1100.bin", std::string(1, '\x03') + bytes(session));
    sessionSeed("login-1100.bin", std::string(1, '\x03') + bytes(gametest::msg::login(profile, 5)));
    // Client 1100 with its version's features, among them the speed law.
    profile.features = fuzzsession::featureSet(1100);
    // 0x13 is 3, the number for client 1100, plus 16, the bit that turns on the version's own
    // feature set. The profile was given the same features just above, since login must be written
    // in the layout the session will read.
    sessionSeed("login-speed-law.bin", std::string(1, '\x13') + bytes(gametest::msg::login(profile, 5)));
    // Replaces the whole profile, which also drops the 1100 features set above. Selector 5 has no
    // bit 16, so the features stay empty on both sides.
    profile = {1281, 1281, {}};
    sessionSeed("challenge-1281.bin", std::string(1, '\x05') + bytes(gametest::msg::challenge(profile, 1, 2)));
    sessionSeed("gm-839.bin", std::string(1, '\x01') + bytes(gametest::msg::gmActions({839, 839, {}}, 1)));
    sessionSeed("client-events-1521.bin",
                std::string(1, '\x07') + bytes(gametest::cat({gametest::msg::clientEvent(9, {1, 0, 1, 0, 'x', 2}),
                                                              gametest::msg::clientEvent(13, {1, 2, 3, 4}),
                                                              gametest::msg::clientEvent(14, {})})));
    // Skipped records: 0xBB kind 2 and 0xC7 kinds 0 and 3.
    sessionSeed("records-1100.bin",
                std::string(1, '\x03') +
                    bytes({0xBB, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0xC7, 2, 0, 0, 0, 0,    0,    0, 0, 0,
                           0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3,    0, 0, 0, 0, 0,    0,    0, 0, 0,
                           0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0, 0, 0, 0, 0x9A, 0x0C, 1, 2}));
}

// Whole logins as the server frames them, one per client version of the target: the selector
// byte takes the version's feature set and the framed form (sessionseeds.h), and the
// body lists the messages (u16 length, bytes): the challenge where the version has one, the
// login and game start, a map description around the player with grounds, a container, a
// stackable, a fluid container and a splash (the target's thing types from id 100 on: ground,
// container, stackable, fluid, splash, writable, plain, by turns), the player's stats, skills
// and inventory, and an open container.
void sessionSeeds()
{
    namespace msg = gametest::msg;
    // Writes each message behind its length as a u16, low byte first. A body of 300 bytes (0x012C)
    // gets 2C 01 in front. A message must stay below 65536 bytes, as the length has only two.
    const auto framed = [](const std::vector<gametest::Bytes>& messages) {
        std::string out;
        for (const gametest::Bytes& m : messages) {
            out += char(m.size() & 0xFF);
            out += char(m.size() >> 8);
            out.append(m.begin(), m.end());
        }
        return out;
    };
    // The login and the creature on the centre tile use the same id. That is how the session can
    // tell that the creature on the map is the player.
    constexpr uint32_t playerId = 0x10000001;
    // The index goes into the low three bits of the selector byte, so eight versions are the most
    // this form can name; bits 8 and 16 are added to it below.
    for (uint8_t index = 0; index < 8; ++index) {
        const uint16_t version = fuzzsession::versions[index];
        // The builders take their layout from this profile, and the selector byte tells the
        // session to use the same version and features. If the two differ, the session reads the
        // messages with the wrong fields.
        const gametest::Profile p{version, version, fuzzsession::featureSet(version)};
        gametest::WorldModel world;
        const gametest::MapPos centre{100, 100, 7};
        // The player stands at (100, 100), and the area runs from x 92 to 109 and from y 94 to
        // 107: eight columns to the left but nine to the right, six rows above but seven below.
        // The visible area is even in both directions, so the player cannot be in its middle.
        world.fill({centre.x - 8, centre.y - 6, 7}, {centre.x + 9, centre.y + 7, 7}, gametest::rec::item(p, {100}));
        // These item records have to agree with the thing types the target registers for ids 101
        // to 104: the trait decides whether a count or the container fields are written. A record
        // that says otherwise would leave the reader a byte off for the rest of the map.
        gametest::ItemRecord stack{102};
        stack.traits.countable = true;
        stack.count = 7;
        gametest::ItemRecord fluid{103};
        fluid.traits.countable = true;
        fluid.count = 2;
        gametest::ItemRecord splash{104};
        splash.traits.countable = true;
        splash.count = 5;
        gametest::ItemRecord bag{101};
        bag.traits.container = true;
        // The four special items go on the tiles next to the player: the bag east, the stack
        // south, the fluid west and the splash north. The player's creature goes on the centre
        // tile itself.
        world.put({centre.x + 1, centre.y, 7}, gametest::rec::item(p, bag));
        world.put({centre.x, centre.y + 1, 7}, gametest::rec::item(p, stack));
        world.put({centre.x - 1, centre.y, 7}, gametest::rec::item(p, fluid));
        world.put({centre.x, centre.y - 1, 7}, gametest::rec::item(p, splash));
        world.put(centre, gametest::rec::creature(p, gametest::creatureRecord(playerId, 0, "Aya")));

        std::vector<gametest::Bytes> messages;
        // The order follows a real login: challenge first where the version has that feature, then
        // login, then the step into the game where there is one, and only then the game data. Each
        // of these is a message of its own in the list.
        if (p.has(3))
            messages.push_back(msg::challenge(p, 1, 2));
        messages.push_back(msg::login(p, playerId));
        if (p.has(35))
            messages.push_back(msg::enterGame());
        // The open container shows the bag that lies on the map, with two of its eight places
        // taken: the stack of seven and the writable item 105.
        gametest::ContainerOpenRecord open;
        open.id = 0;
        open.item = bag;
        open.name = "bag";
        open.capacity = 8;
        open.items = {stack, gametest::ItemRecord{105}};
        // The game data goes out as one network message made of six server messages: map, stats,
        // skills, inventory, container and time. The map comes first, so the player's creature is
        // known when the others arrive.
        messages.push_back(gametest::cat({world.mapDescription(centre), msg::playerStats(p, {}),
                                          msg::playerSkills(p, {}), msg::inventoryList(p, {{102, 0, 7}, {100, 0, 1}}),
                                          gametest::trade::openContainer(p, open), msg::worldTime(12, 30)}));
        // index | 8 | 16 asks for the framed form and for the version's features. For index 5 the
        // byte is 5 + 8 + 16 = 29 (0x1D). The version in the name keeps the eight files apart.
        sessionSeed("session-framed-" + std::to_string(version) + ".bin",
                    std::string(1, char(index | 8 | 16)) + framed(messages));
        // The same messages as a packet record, 40 ms apart, one sent line among them; block
        // frames keep their padding count (0) in a record, as the session reads it.
        std::string record;
        int64_t time = 0;
        for (const gametest::Bytes& m : messages) {
            // One record line is the direction sign, the time in milliseconds, a space and the
            // data in hex. The parentheses matter: without them the choice would apply to the
            // whole text and not just to the "00" that stands for the padding count.
            record += "< " + std::to_string(time) + " " + (version >= 1405 ? "00" : "");
            for (const uint8_t byte : m)
                record += "0123456789abcdef"[byte >> 4], record += "0123456789abcdef"[byte & 15];
            record += "\n";
            time += 40;
        }
        // The sent line comes last, 40 ms after the final message. With four messages at 0, 40, 80
        // and 120 its time is 160.
        record += "> " + std::to_string(time) + " 0a\n";
        // Bit 8 is left out here, unlike above: a record separates its messages by lines and has
        // no u16 lengths in front. Index 5 gives 5 + 16 = 0x15.
        seed("recordplay", "session-" + std::to_string(version) + ".rec", std::string(1, char(index | 16)) + record);
    }
}

// Forge, wheel, prey and imbuement messages (selector: sessionseeds.h; 0x05 is
// client 1281, 0x07 client 1521, 0x03 client 1100), whole and hostile.
void forgeSeeds()
{
    namespace msg = gametest::msg;
    const auto bytes = [](const gametest::Bytes& body) { return std::string(body.begin(), body.end()); };
    // Empty feature lists go with selector bytes that leave out bit 16. A profile that had
    // features would write fields the session does not expect under these selectors.
    const gametest::Profile at1281{1281, 1281, {}};
    const gametest::Profile at1521{1521, 1521, {}};
    const gametest::Profile at1100{1100, 1100, {}};

    // The records below are small, one or two entries per list, but each list of the forge
    // messages has something in it, so the loops over them run at least once.
    gametest::ForgeDataRecord data;
    data.classes = {{1, {{1, 100}, {2, 200}}}};
    gametest::ForgeOpenRecord offer;
    offer.fusionItems = {{100, 1, 2}};
    offer.convergenceFusion = {{{101, 0, 3}}};
    offer.transfers = {{{{103, 2, 1}}, {{104, 5}}}};
    gametest::ForgeResultRecord result;
    result.bonus = 6;
    result.bonusItemId = 50;
    sessionSeed("forge-1281.bin",
                std::string(1, '\x05') +
                    bytes(gametest::cat({msg::forgeData(at1281, data), msg::openForge(offer), msg::forgeResult(result),
                                         msg::forgeHistory(1, 2, {{1, 2, "fused", 3}}), msg::closeForge()})));

    // One wheel record serves two seeds. The second scroll has no value, so both the filled and
    // the missing form of that optional field are written.
    gametest::WheelRecord wheel;
    wheel.playerId = 5;
    wheel.slots[3] = 10;
    wheel.scrolls = {{1, 2}, {3, std::nullopt}};
    wheel.activeGems = {1};
    wheel.gems = {{9, 1, 2, 2, 4, 5, 6}};
    wheel.basicUpgrades = {{4, 1}, {4, 2}};
    wheel.achievements = 1;
    sessionSeed("wheel-1521.bin", std::string(1, '\x07') + bytes(msg::wheel(at1521, wheel)));
    // Added only after the first wheel seed has been written, so that one ends where the record
    // ends and this one has 200 additional bytes behind it. Moving this line up would change both
    // files.
    wheel.trailing.assign(200, 0xAB);
    sessionSeed("wheel-trailing-1281.bin", std::string(1, '\x05') + bytes(msg::wheel(at1281, wheel)));

    const gametest::PreyCreatureRecord rat{"Rat", {}};
    // Runs the same ten prey messages through both versions; only the layout differs. std::tuple
    // turns the names into plain const char*, so both entries have one type and fit the same list.
    for (const auto& [name, selector, profile] :
         {std::tuple{"prey-1100.bin", '\x03', at1100}, std::tuple{"prey-1281.bin", '\x05', at1281}}) {
        sessionSeed(name, std::string(1, selector) +
                              bytes(gametest::cat(
                                  {msg::preyLocked(profile, 0, 1, {2, 3}), msg::preyInactive(profile, 1, {2, 3}),
                                   msg::preyActive(profile, 2, rat, 1, 2, 3, 4, {5, 6}),
                                   msg::preySelection(profile, 0, {rat, rat}, {1, 0}),
                                   msg::preySelectionChange(profile, 0, 1, 2, 3, {rat}, {1, 0}),
                                   msg::preyListSelection(profile, 1, {2, 3}, {4, 5}),
                                   msg::preyWildcardSelection(profile, 1, {2}, {4, 5}), msg::preyFreeRerolls(1, 2),
                                   msg::preyTimeLeft(1, 2), msg::preyRerollPrice(profile, 10, 1, 2)})));
    }
    // Bytes written by hand, because the builders above each make one known state. A normal
    // message follows in the same body, so the input does not end with the odd one.
    sessionSeed("prey-state-7-1281.bin",
                std::string(1, '\x05') + bytes(gametest::cat({{0xE8, 1, 7, 0, 0}, msg::preyTimeLeft(1, 2)})));

    gametest::ImbuementRecord imbuement;
    imbuement.id = 7;
    imbuement.name = "Vampirism";
    imbuement.group = "Basic";
    imbuement.sources = {{100, "fangs", 25}};
    gametest::ImbuementItemRecord item;
    item.itemId = 100;
    // Three slots with the empty one in the middle: the reader has to go from the long form of a
    // slot to the short one and back again.
    item.slots = {{1, imbuement, 1, 2}, {0}, {1, imbuement, 3, 4}};
    item.available = {imbuement};
    item.needed = {{100, 2}};
    sessionSeed("imbuement-1281.bin", std::string(1, '\x05') + bytes(gametest::cat({msg::imbuementItem(at1281, item),
                                                                                    msg::closeImbuementWindow()})));
    // The 1521 messages for the window, with a hand-written one between the scroll and the closing
    // message.
    sessionSeed("imbuement-1521.bin",
                std::string(1, '\x07') + bytes(gametest::cat({msg::imbuementOpen(100, 5),
                                                              msg::imbuementScroll(at1521, {imbuement}, {{100, 1}}),
                                                              {0xEB, 3, 1, 2},
                                                              msg::closeImbuementWindow()})));
    // The target loads no item types: from client 1510 the item's id is an error.
    sessionSeed("imbuement-item-1521.bin", std::string(1, '\x07') + bytes(msg::imbuementItem(at1521, item)));
    // The record is reused with its lists emptied, while the count is set to 4294967295. The
    // message promises that many entries and ends there. The two seeds above need the full lists,
    // so these lines must stay behind them.
    item.slots.clear();
    item.available.clear();
    item.needed.clear();
    item.neededCount = 0xFFFFFFFF;
    sessionSeed("imbuement-needed-max-1281.bin", std::string(1, '\x05') + bytes(msg::imbuementItem(at1281, item)));
}

// The first byte picks the reading (see fuzz_sprites.cpp): records of both pixel forms, and
// a sheet.
// Cyclopedia, inspection, bestiary, bosstiary, highscores, quests and trackers at client 1521
// (selector 7) and 1100 (selector 3), one network message per group, plus the selectors of
// unknown layout and the counts no message can hold.
void cyclopediaSeeds()
{
    namespace msg = gametest::msg;
    const auto bytes = [](const gametest::Bytes& body) { return std::string(body.begin(), body.end()); };
    // The same records are written for two clients, so the pages and windows lambdas take the
    // profile as their parameter and the records by reference. The records have to be filled
    // before the lambdas are called.
    const gametest::Profile modern{1521, 1521, {}};
    const gametest::Profile older{1100, 1100, {}};
    gametest::OutfitRecord outfit;
    outfit.lookType = 5;
    gametest::PlayerInspectionRecord inspection;
    inspection.name = "Aya";
    inspection.outfit = outfit;
    inspection.descriptions = {{"Level", "8"}};
    gametest::GeneralStatsRecord general;
    general.values = {{1, 2}};
    gametest::CombatStatsRecord combat;
    combat.pairs = {{1, 2}};
    // Every page of the character window in one message. The header with selector 5 and state 0
    // stands among full pages, so a page that is only a header is followed by more data.
    const auto pages = [&](const gametest::Profile& p) {
        return gametest::cat({msg::cyclopediaBasicInfo(p, "Aya", outfit), msg::cyclopediaGeneralStats(p, general),
                              msg::cyclopediaCombatStats(p, combat), msg::cyclopediaRecentDeaths({{1, "rat"}}),
                              msg::cyclopediaRecentKills({{2, "Bob", 1}}), msg::cyclopediaHeader(5, 0),
                              msg::cyclopediaItemSummary({{}, {{3031, std::nullopt, 5}}}),
                              msg::cyclopediaAppearances({{5, "Citizen", 1, 0, 1}}, {{2, "Horse", 0, 0}}, {}),
                              msg::cyclopediaStoreSummary(p, {0, 5}), msg::cyclopediaInspection(p, inspection),
                              msg::cyclopediaBadges({{1, "Veteran"}}), msg::cyclopediaTitles(1),
                              msg::cyclopediaOffenceStats(p, 1),
                              msg::cyclopediaDefenceStats(p, {{4, 1, 0.5}, {2, 0, 0}}),
                              msg::cyclopediaMiscStats({{1, 60}}), msg::inspectPlayer(p, 7, inspection),
                              msg::inspectionState(7, 1), msg::cyclopediaTracker(p, 1, {{1, 2, 3, 4, 5, 6}})});
    };
    sessionSeed("cyclopedia-1521.bin", std::string(1, '\x07') + bytes(pages(modern)));
    sessionSeed("cyclopedia-1100.bin", std::string(1, '\x03') + bytes(pages(older)));

    gametest::MonsterDataRecord monster;
    monster.level = 4;
    monster.loot = {{0, 1, 0, "", 0}};
    monster.combat = {{1, 100}};
    monster.location = "Thais";
    gametest::HighscoreRecord scores;
    // The count is a field apart from the list: it says 2 while one vocation is listed. Keep both
    // in mind when adding entries.
    scores.vocationCount = 2;
    scores.vocations = {{1, "Knight"}};
    scores.categories = {{1, "Experience"}};
    scores.entries = {{1, "Aya", "Lord", 4, "Velm", 300, 1, 5}};
    // The lists have one or two entries with different states. In the bestiary overview, for
    // example, one creature has all zeros after its id and the other has further values, so both
    // forms of an entry are written.
    const auto windows = [&](const gametest::Profile& p) {
        return gametest::cat(
            {msg::bestiaryRaces({{"Bird", 5, 1}}), msg::bestiaryOverview(p, "Birds", {{1, 0, 0, 0}, {2, 2, 1, 3}}, 4),
             msg::bestiaryMonsterData(p, monster),
             msg::bestiaryCharms(
                 p, 10, {{1, "Wound", 100, 1, true, true, 7, 1000}, {2, "Enflame", 0, 0, false, false, 0, 0}}, 2, {5}),
             msg::bosstiaryInfo(p, {{1000, 2, 15, 1}}),
             msg::bosstiarySlots(40, {true, 500, 2, 10, 300}, {}, {},
                                 std::vector<std::pair<uint32_t, uint8_t>>{{500, 2}}),
             msg::bossCooldowns({{12, 99999}}), msg::highscores(scores), msg::questLog({{1, "First", true}}),
             msg::questLine(p, 4, {{9, "m", "d"}}), msg::questTrackerUpdate(p, 1, 2, "a", "b", "c"),
             msg::questTrackerList(p, 1, {{1, 2, "a", "b", "c"}}), msg::impactTracker(2, 500, 3, "Fire"),
             msg::supplyTracker(3031),
             msg::partyAnalyzer(1, 2, 1, {{9, 1, 100, 20, 3000, 400}},
                                std::vector<std::pair<uint32_t, std::string>>{{9, "Aya"}})});
    };
    sessionSeed("bestiary-1521.bin", std::string(1, '\x07') + bytes(windows(modern)));
    sessionSeed("bestiary-1100.bin", std::string(1, '\x03') + bytes(windows(older)));
    // Headers without the page that would follow. The supply message at the end shows whether the
    // session still finds the next message after such headers.
    sessionSeed("cyclopedia-selectors.bin",
                std::string(1, '\x07') + bytes(gametest::cat({msg::cyclopediaHeader(3, 1), msg::cyclopediaHeader(12, 0),
                                                              msg::cyclopediaHeader(16, 0), msg::supplyTracker(1)})));
    // Written as plain bytes, since the quest tracker builders above offer only the two known
    // kinds, update and list.
    sessionSeed("quest-tracker-kind.bin", std::string(1, '\x07') + bytes({0xD0, 2, 0xCE, 1, 0}));
    sessionSeed("cyclopedia-huge-counts.bin",
                std::string(1, '\x07') + bytes(gametest::cat({msg::bestiaryRacesHuge()})));
    // A count that the message cannot hold. A reader that reserved memory by it, or looped without
    // looking at what is left, would spend far more than the few bytes of the input justify.
    sessionSeed("item-summary-huge.bin", std::string(1, '\x07') + bytes(msg::cyclopediaItemSummaryHuge(2)));
}

// The exchanges' messages (containers, trade, market, loot, stash, item information), one
// network message per version; the selector byte as for protocolGameSeeds.
void tradeSeeds()
{
    const auto bytes = [](const gametest::Bytes& body) { return std::string(body.begin(), body.end()); };
    namespace trade = gametest::trade;
    // Ties the selector byte to the profile the messages are written with. The two belong
    // together: '\x05' makes the session a 1281 client, so the builders must write for 1281 as
    // well.
    struct Version
    {
        char selector;
        gametest::Profile profile;
    };
    for (const Version& v : {Version{'\x03', {1100, 1100, {}}}, Version{'\x04', {1200, 1200, {}}},
                             Version{'\x05', {1281, 1281, {}}}, Version{'\x06', {1405, 1405, {}}}}) {
        const gametest::Profile& p = v.profile;
        const std::string name = std::to_string(p.clientVersion);
        // The messages follow a container through its life: open with id 1, add, change and remove
        // at place 0, then close. They all name id 1, so the later ones refer to a container the
        // session already knows.
        gametest::ContainerOpenRecord open;
        open.id = 1;
        open.item.id = 100;
        open.name = "bag";
        open.capacity = 8;
        open.items = {gametest::ItemRecord{101}};
        sessionSeed("containers-" + name + ".bin",
                    v.selector +
                        bytes(gametest::cat({trade::openContainer(p, open), trade::containerAdd(p, 1, 0, {100}),
                                             trade::containerUpdate(p, 1, 0, {100}), trade::containerRemove(p, 1, 0),
                                             trade::closeContainer(1)})));
        // 0xFFFFFFFF in the offer is the largest value of 32 bits; kept in a signed int it would
        // turn into -1. Each opening message has its closing one behind it.
        sessionSeed("trade-" + name + ".bin",
                    v.selector + bytes(gametest::cat({trade::npcTrade(p, "Ada", {{100, 1, "a", 1, 0xFFFFFFFF, 3}}),
                                                      trade::playerGoods(p, 50, {{100, 2}}), trade::closeNpcTrade(),
                                                      trade::ownTrade(p, "a", {}), trade::counterTrade(p, "b", {}),
                                                      trade::closeTrade()})));
        gametest::MarketDetailRecord detail;
        detail.itemId = 100;
        // The message has no count for these texts, so their number must match the version: 21
        // from client 1281 on, 16 before. The list gets its full size first; only then can entry 0
        // be set.
        detail.descriptions.assign(size_t(p.clientVersion >= 1281 ? 21 : 16), "");
        detail.descriptions[0] = "text";
        detail.purchases = {{1, 2, 3, 4}};
        // The player's own offers are asked for by a special number: 1 from client 1281 on, 0xFFFF
        // before. The second record uses an ordinary item id, 100, and has sell offers where this
        // one has buy offers.
        gametest::MarketBrowseRecord own{p.clientVersion >= 1281 ? uint16_t(1) : uint16_t(0xFFFF)};
        own.buyOffers = {{1, 2, 100, {}, 3, 4, 1, ""}};
        gametest::MarketBrowseRecord item{100};
        item.sellOffers = {{5, 6, 100, {}, 7, 8, 0, "Bo"}};
        const gametest::Bytes enter = p.clientVersion >= 1281 ? trade::marketEnter(1, {{100, {}, 2}})
                                                              : trade::marketEnterOld(p, 9, 1, 1, {{100, {}, 2}});
        sessionSeed("market-" + name + ".bin",
                    v.selector + bytes(gametest::cat({enter, trade::marketDetail(p, detail),
                                                      trade::marketBrowse(p, own), trade::marketBrowse(p, item)})));
        sessionSeed("stash-" + name + ".bin",
                    v.selector + bytes(gametest::cat(
                                     {trade::lootContainers(p, true, {{1, 100, 0}}), trade::supplyStash(p, {{100, 5}}),
                                      trade::supplyStashAvailable(p, true), trade::itemInfo(p, {{100, 1, "info"}})})));
    }
    // The largest counts with nothing after them.
    sessionSeed("browse-count-1281.bin", std::string("\x05\xF9\x01\xFF\xFF\xFF\xFF", 7));
    // Selector 6 for client 1405, the message byte 7B, then FF FF: 65535 goods are announced and
    // none follows. The length 4 counts the selector byte too.
    sessionSeed("goods-count-1405.bin", std::string("\x06\x7B\xFF\xFF", 4));
}

// The store, reward, task-board and feature-window messages, one network message per layout:
// the first byte picks the client version in the selector form (3: 1100, 5: 1281,
// 6: 1405).
void storeSeeds()
{
    namespace msg = gametest::msg;
    const auto bytes = [](const gametest::Bytes& body) { return std::string(body.begin(), body.end()); };
    // The header is filled completely before the home page copies it below; the copy differs in
    // its category only. It lists one reason, while the sub-offer names the reasons 3 and 4, which
    // are past the end of that list.
    gametest::StorePageHeader header;
    header.category = "Items";
    header.menuFilter = {"all"};
    header.skipped = {1, 2};
    header.disableReasons = {"why"};
    gametest::StoreProductOfferRecord offer;
    offer.name = "boots";
    gametest::StoreSubOfferRecord sub;
    sub.disabled = true;
    sub.reasons = {3, 4};
    sub.state = 2;
    offer.subOffers = {sub};
    offer.type = 4;
    offer.productsCapacity = 2;
    gametest::StorePageHeader home = header;
    home.category = "Home";
    gametest::StoreHomeOfferRecord homeOffer;
    homeOffer.name = "pack";
    homeOffer.disabled = true;
    homeOffer.type = 2;
    // The bundle has one entry of each of three kinds, with the fields a kind does not use left at
    // 0 or empty. The other record has mode 1 and a list to choose from, so both modes are
    // written.
    gametest::RewardCollectionRecord bundle;
    bundle.mode = 2;
    bundle.bundle = {{1, 3043, "crystal", 5}, {2, 0, "", 3}, {3, 60, "", 0}};
    gametest::RewardCollectionRecord select;
    select.mode = 1;
    select.selectable = {{3031, "gold", 10}};
    // The talisman rows hold large, ordinary and all-zero values, so a calculation made from them
    // also meets zero.
    gametest::BountyPageRecord bounty;
    bounty.tasks = {{0, 5, 100, 1000, 3, 40, 2, 7}};
    bounty.talismans = {{26, 1, 5}, {166, 0, 9}, {0, 0, 0}, {20, 1, 1}};
    bounty.slots = {{0, 5, 3}};
    gametest::WeeklyPageRecord weekly;
    weekly.a = 5;
    weekly.b = 7;
    weekly.kills = {{21, 10, 10}};
    weekly.deliveries = {{1, 3031, 5, 2, 1}};
    gametest::OutfitWindowRecord window;
    window.lookType = 128;
    window.outfits = {{128, "citizen", 3, 1}};
    window.mounts = {{368, "horse", 1}};
    window.familiars = {{5, "fam", 1}};
    window.extras[0] = {{1, "wing"}};
    window.range = {128, 130};

    // Two arrays read by the same index: selectors[i] must name the client version of profiles[i].
    // A new version needs an entry in both and a higher limit in the loop below.
    const gametest::Profile profiles[] = {{1100, 1100, {}}, {1281, 1281, {}}, {1405, 1405, {}}};
    const char selectors[] = {'\x03', '\x05', '\x06'};
    for (size_t i = 0; i < 3; ++i) {
        const gametest::Profile& p = profiles[i];
        const std::string tag = std::to_string(p.clientVersion) + ".bin";
        const std::string first(1, selectors[i]);
        // The part of the store that all three versions share. The third category names a parent
        // "X" that is not in the list. In the history, 0xFFFFFF9C is -100 when read as a signed
        // 32-bit number, so a payment stands there as a negative amount.
        gametest::Bytes store =
            gametest::cat({msg::storeCategories(p, {{"A", 0, {"a.png"}, ""}, {"B", 0, {}, "A"}, {"C", 0, {}, "X"}}),
                           msg::storeOfferDescription(7, "text"), msg::storeError(1, "error"),
                           msg::storeCoinBalance(p, true, 5, 6), msg::storePurchaseStatus(p, "bought", 5, 6),
                           msg::storeHistory(p, 1, 2, {{10, 1, 0xFFFFFF9C, 1, "spent"}})});
        // The page messages changed at 1291, so of the three versions only 1405 takes this branch;
        // 1100 and 1281 get the old page. cat builds the new body before it is assigned, so the
        // body may be one of its own parts.
        if (p.clientVersion >= 1291)
            store = gametest::cat({store, msg::storeProductPage(p, header, {offer}),
                                   msg::storeHomePage(p, home, {homeOffer}, {{"b.png", 1, 2}}, 5)});
        else
            store = gametest::cat(
                {store,
                 msg::storeOldPage(p, "Runes",
                                   {{4, "rune", "hot", 30, 2, 1, 2, true, "r", {"i"}, {{"n", "d", {"i"}, "p"}}}})});
        sessionSeed("store-" + tag, first + bytes(store));
        // The reward wall is written twice, once with its flags set and a message text, once with
        // them clear and an empty text, as the fields after a flag depend on it.
        sessionSeed("rewards-" + tag,
                    first + bytes(gametest::cat({msg::rewardWall(1, 2, 3, 1, "m", true, 4, 0, 0, 5),
                                                 msg::rewardWall(1, 2, 3, 0, "", false, 4, 5, 6, 7),
                                                 msg::dailyReward({{select, bundle}}, {{"bonus", 1}}, 2),
                                                 msg::dailyRewardState(1), msg::rewardHistory({{1, 1, "r", 2}})})));
        sessionSeed("tasks-" + tag,
                    first + bytes(gametest::cat({msg::bountyTasks(bounty), msg::weeklyTasks(weekly),
                                                 msg::huntingShop({{4, "", "", 1, 0, 2, 0}, {2, "t", "d", 1, 1, 2, 4}}),
                                                 msg::soulseals({1, 2}), msg::soulsealsOld(1, 1)})));
        // The second harmony message has a single value, 0xDE, where the first has five, so the
        // kind in front decides how much is read.
        sessionSeed("features-" + tag,
                    first +
                        bytes(gametest::cat({msg::outfitWindow(p, window), msg::exivaOptions({1, 0, 1}, {{"a"}, {"b"}}),
                                             msg::harmony(2, {2, 1, 0, 2, 0}), msg::proficiencyExperience(1, 2, 1),
                                             msg::proficiencyInfo(1, 2, {{1, 2}}), msg::harmony(3, {0xDE})})));
    }
}

// The first byte picks the reading (see fuzz_sprites.cpp): records of both pixel forms, and
// a sheet.
void spriteSeeds()
{
    // A sprite of 32 x 32 pixels, all transparent at first. The loop starts at byte 160, so 40
    // pixels stay empty: the first row of 32 and eight of the second. The record thus begins with
    // a run of transparent pixels that crosses a row.
    spritefile::Pixels sprite(32 * 32 * 4, 0);
    // Every pixel gets the same colour, but its alpha is 128 where the byte offset is a multiple
    // of 7. The first such offset is 168, pixel 42. In the RGBA form this gives alpha that changes
    // within a run.
    for (size_t i = 40 * 4; i < sprite.size(); i += 4)
        sprite[i] = 200, sprite[i + 1] = 100, sprite[i + 2] = 50, sprite[i + 3] = uint8_t(i % 7 ? 255 : 128);
    seed("sprites", "record-rgb.bin", std::string(1, '\x00') + spritefile::encodeRuns(sprite, false));
    seed("sprites", "record-rgba.bin", std::string(1, '\x02') + spritefile::encodeRuns(sprite, true));
    // A full sheet of 384 x 384 pixels. One row is 384 * 4 = 1536 bytes, so i / 1536 is the row
    // number and each row has one value. The value is cut to a byte: row 255 holds 255, row 256
    // starts again at 0, and the last row, 383, holds 127.
    spritefile::Pixels sheet(size_t(384) * 384 * 4);
    for (size_t i = 0; i < sheet.size(); ++i)
        sheet[i] = uint8_t(i / 1536);
    seed("sprites", "sheet.bin", std::string(1, '\x01') + spritefile::writeSheet(spritefile::sheetBitmap(sheet)));
}

// Sprite containers by our writers (selector: see fuzz_spritefile.cpp): sprite files with
// 16- and 32-bit counts, with alpha bytes, with an empty slot and a declared count beyond the
// table; PNG containers of single sprites and of a named range, and one whose entry runs past
// the file.
void spriteFileSeeds()
{
    using namespace spritefile;
    SprSpec narrow;
    narrow.u32Count = false;
    // Three sprites: an opaque one, an empty slot between them, and one whose pixels all have
    // alpha 0, so its record has no coloured pixels.
    narrow.sprites = {Sprite{solid(32, 10, 20, 30), {}}, Sprite{}, Sprite{solid(32, 1, 2, 3, 0), {}}};
    seed("spritefile", "spr-u16.bin", std::string(1, '\x00') + writeSpr(narrow));
    SprSpec wide = narrow;
    wide.u32Count = true;
    // The header says 40 sprites but the table still has the three copied from above, so asking
    // for sprite 4 and up leads outside the table.
    wide.count = 40;
    seed("spritefile", "spr-u32-short-table.bin", std::string(1, '\x02') + writeSpr(wide));
    // Selector 6 is 2 + 4: the 32-bit count again, now with alpha bytes. The second sprite is
    // given as raw record bytes instead of pixels, so the writer does not make the runs for it.
    SprSpec alpha;
    alpha.alpha = true;
    alpha.sprites = {Sprite{solid(32, 200, 100, 50, 128), {}},
                     Sprite{{}, std::string("\x05\x00\x02\x00\x01\x02\x03\x04", 8)}};
    seed("spritefile", "spr-alpha.bin", std::string(1, '\x06') + writeSpr(alpha));
    const std::string sprite = png(64, 64, solid(64, 5, 6, 7));
    // Bit 1 of the selector picks the PNG container. Both entries share one picture and differ in
    // their names, which is where the container keeps the sprite's number.
    seed("spritefile", "cwm-two.bin", std::string(1, '\x01') + writeCwm({{"1.png", sprite}, {"2.png", sprite}}, 2));
    seed("spritefile", "cwm-range.bin",
         std::string(1, '\x01') + writeCwm({{"  +7_grass.png", png(128, 64, solid(128, 1, 1, 1))}}, 9));
    // 100000 is the entry's claimed reach in place of its true one; a 64 x 64 PNG of one colour is
    // much smaller than that.
    seed("spritefile", "cwm-past-end.bin", std::string(1, '\x01') + writeCwm({{"1.png", sprite, 100000}}, 1));
    // A JPEG sprite whose Huffman table lists 4080 codes overran the decoder's table of code
    // sizes (a table segment put in front of the frame header of a file of our encoder).
    const std::string jpeg = fixtures::writeJpeg(64, 64, std::vector<uint8_t>(64 * 64 * 3, 90));
    // The head of a JPEG Huffman segment: marker FF C4, the length 0x1003 and the table id 0. The
    // length is 4099: 2 for itself, 1 for the id, 16 code counts and 4080 symbols. The counts
    // below are 255 each, and 16 * 255 = 4080, so the segment agrees with itself.
    std::string table("\xff\xc4\x10\x03\x00", 5);
    table += std::string(16, '\xff') + std::string(4080, '\x01');
    // The table goes in front of the frame header, marker FF C0. The marker has to be there:
    // without it find gives npos, and substr throws.
    const size_t frame = jpeg.find("\xff\xc0");
    seed("spritefile", "regression-jpeg-huffman-table.bin",
         std::string(1, '\x01') + writeCwm({{"1.png", jpeg.substr(0, frame) + table + jpeg.substr(frame)}}, 1));
}

// Streams of frames as a server sends them (flags: see fuzz_frameheader.cpp), and headers a
// session must refuse: a size of 0, a size the stream never fills, a block count past 64 KiB.
void frameHeaderSeeds()
{
    const auto text = [](const nettest::Bytes& b) { return std::string(b.begin(), b.end()); };
    const nettest::Bytes first = {0x0A, 1, 2, 3};
    const nettest::Bytes second(40, 0x5A);
    // The same four numbers that connectFramed in fuzzrelay.h gives to the protocol. With another
    // key the encrypted frames would not decrypt, and these seeds would get no further than the
    // header.
    const nettest::Key key = {0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10};
    struct Form
    {
        const char* name;
        uint8_t flags;
        nettest::FrameOptions options;
    };
    // The flags and the options say the same thing twice, for the target and for the frame
    // builder. 1 is the block form of client 1405, 2 the checksum, 4 the sequence number and 8
    // XTEA: 10 is 2 + 8, and 13 is 1 + 4 + 8.
    const Form forms[] = {
        {"plain", 0, {1100, false, false, false, key}},
        {"checksum", 2, {1100, true, false, false, key}},
        {"checksum-xtea", 10, {1100, true, false, true, key}},
        {"blocks", 1, {1405, false, false, false, key}},
        {"blocks-sequence-xtea", 13, {1405, false, true, true, key}},
    };
    // Two frames one behind the other, numbered 1 and 2 as a server would count them. The second
    // can only be found if the first was taken with its exact length, 4 bytes against 40.
    for (const Form& form : forms)
        seed("frameheader", std::string(form.name) + ".bin",
             std::string(1, char(form.flags)) + text(nettest::buildFrame(first, form.options, 1)) +
                 text(nettest::buildFrame(second, form.options, 2)));
    seed("frameheader", "size-zero.bin", std::string("\x00\x00\x00\x01\x02", 5));
    seed("frameheader", "size-unfilled.bin", std::string("\x00\xFF\xFF\x01\x02", 5));
    // 00 20 is 0x2000, or 8192 blocks. With 8 bytes to a block that makes 65536, one more than a
    // 16-bit size can hold.
    seed("frameheader", "blocks-too-many.bin", std::string("\x01\x00\x20\x01\x02", 5));
}

// Each part of the asset catalogue by our writers (selector: see fuzz_catalog.cpp), and LUML
// overrides of every category, one naming a thing that is not there.
void catalogSeeds()
{
    // The first byte picks the part to read: 0 the index, 1 the appearances, 2 the static data, 3
    // the overrides. The 5 below is 1 with the bit of value 4 added, for the same appearances
    // bytes.
    seed("catalog", "index.bin", std::string(1, '\x00') + fuzzcatalog::index);
    // Valid JSON with entries a reader does not expect: an unknown sprite type, a negative first
    // id with a far too large last one, a number where the type's name belongs, and an entry
    // without a type.
    seed("catalog", "index-odd-entries.bin",
         std::string(1, '\x00') +
             R"([{"type":"sprite","file":"s","spritetype":9,"firstspriteid":-5,"lastspriteid":99999999},)"
             R"({"type":7},{"file":"x"},{"type":"appearances","file":"appearances.dat"}])");
    seed("catalog", "appearances.bin", std::string(1, '\x01') + fuzzcatalog::appearances());
    seed("catalog", "appearances-over-things.bin", std::string(1, '\x05') + fuzzcatalog::appearances());
    seed("catalog", "staticdata.bin", std::string(1, '\x02') + fuzzcatalog::staticData());
    seed("catalog", "overrides.bin",
         std::string(1, '\x03') +
             "items\n  100\n    full-ground: true\n    opacity: 0.5\n  101\n    image: /none.png\n"
             "creatures\n  1\n    opacity: 0.25\neffects\n  1\n    opacity: 1\nmissiles\n  1\n    opacity: 0\n");
    // The counterpart to the seed above, whose ids are small: id 60000 is well-formed, but there
    // is no such item to change.
    seed("catalog", "overrides-missing.bin", std::string(1, '\x03') + "items\n  60000\n    opacity: 0.5\n");
}

// The sound catalogue (selector: see fuzz_soundcatalog.cpp): indexes with and without sound
// entries, and a sound file with every table filled, repeated ids among them.
void soundCatalogSeeds()
{
    seed("soundcatalog", "index.bin", std::string(1, '\x00') + R"([{"type":"sounds","file":"sounds.bin"}])");
    seed("soundcatalog", "index-odd.bin",
         std::string(1, '\x00') +
             R"([{"type":"appearances","file":"x"},{"type":"sounds","file":"sounds.bin"},{"type":"sounds"}])");
    // The same content as an object instead of a list, so a reader that goes straight to looping
    // over entries meets the wrong kind of value.
    seed("soundcatalog", "index-not-list.bin", std::string(1, '\x00') + R"({"type":"sounds"})");
    namespace ps = lumaris::protobuf::sounds;
    ps::Sounds sounds;
    // Sounds 1 to 3, of which only the third is a stream. The tables below refer to these ids: the
    // effects play 1 and 2, while the loops and the music use 3.
    for (uint32_t id = 1; id <= 3; ++id) {
        ps::Sound* sound = sounds.add_sound();
        sound->set_id(id);
        sound->set_filename("sound-" + std::to_string(id) + ".ogg");
        sound->set_is_stream(id == 3);
    }
    ps::NumericSoundEffect* simple = sounds.add_numeric_sound_effect();
    simple->set_id(10);
    simple->set_numeric_sound_type(static_cast<ps::ENumericSoundType>(12));
    simple->mutable_simple_sound_effect()->set_sound_id(1);
    simple->mutable_random_pitch()->set_min_value(0.9f);
    simple->mutable_random_pitch()->set_max_value(1.1f);
    // Protobuf keeps each message of a repeated field in its own allocation, so this pointer stays
    // valid while further effects are added. The copy below relies on that.
    ps::NumericSoundEffect* random = sounds.add_numeric_sound_effect();
    random->set_id(11);
    random->mutable_random_sound_effect()->add_random_sound_id(1);
    random->mutable_random_sound_effect()->add_random_sound_id(2);
    // Only the lower bound is set, so the range is half filled and the upper bound is the field's
    // default.
    random->mutable_random_volume()->set_min_value(0.5f);
    *sounds.add_numeric_sound_effect() = *random; // a repeated id keeps the first
    ps::AmbienceStream* stream = sounds.add_ambience_stream();
    stream->set_id(20);
    stream->set_looping_sound_id(3);
    // The stream's additional effect refers to effect 10 from above and comes 4 seconds in, so one
    // id leads to the next: stream 20, effect 10, sound 1.
    ps::DelayedSoundEffect* delayed = stream->add_delayed_effects();
    delayed->set_numeric_sound_effect_id(10);
    delayed->set_delay_seconds(4);
    // Both entries have id 30 and differ only in their distance, 7 and 8. The distance therefore
    // shows which of the two a reader has kept.
    for (int i = 0; i < 2; ++i) {
        ps::AmbienceObjectStream* objects = sounds.add_ambience_object_stream();
        objects->set_id(30);
        objects->add_counted_appearance_types(100);
        objects->add_counted_appearance_types(101);
        objects->set_max_sound_distance(uint32_t(7 + i));
        ps::AppearanceTypesCountSoundEffect* count = objects->add_sound_effects();
        count->set_count(2);
        count->set_looping_sound_id(3);
    }
    ps::MusicTemplate* music = sounds.add_music_template();
    music->set_id(40);
    music->set_sound_id(3);
    seed("soundcatalog", "sounds-all-tables.bin", std::string(1, '\x01') + sounds.SerializeAsString());
}

// JPEG and GIF files by our writers: JPEGs of two sizes and qualities, a JPEG with a Huffman
// table of 4080 codes (it overran the decoder's table), one whose table names a coefficient
// of 15 bits (the decoder's bit buffer ran below empty), still and animated GIFs with and
// without a loop count, a GIF cut in its second frame, and one whose frames restore the
// previous picture (read from outside the decoder's frame list).
void imageSeeds()
{
    // 24 x 16 pixels with three channels that change in different ways. The values are cut to a
    // byte, so pixel 256 starts again at 0 in the first channel.
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 24 * 16; ++i)
        rgb.insert(rgb.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    const std::string jpeg = fixtures::writeJpeg(24, 16, rgb);
    seed("images", "jpeg-24x16.jpg", jpeg);
    // 3 x 2 pixels need just a part of one 8 x 8 block, so the decoder has to cut the block at
    // both edges. The 18 bytes are 6 pixels of 3 channels; the last argument is a low quality.
    seed("images", "jpeg-3x2-low.jpg", fixtures::writeJpeg(3, 2, std::vector<uint8_t>(18, 128), 10));
    // The same segment as in spriteFileSeeds, built here for a plain JPEG file: 16 counts of 255
    // and the 4080 symbols that belong to them.
    std::string table("\xff\xc4\x10\x03\x00", 5);
    table += std::string(16, '\xff') + std::string(4080, '\x01');
    const size_t frame = jpeg.find("\xff\xc0");
    seed("images", "regression-jpeg-huffman-table.jpg", jpeg.substr(0, frame) + table + jpeg.substr(frame));
    // A luminance AC symbol of 15 bits (8-bit pictures have at most 10): the earlier decoder's
    // bit buffer ran below empty.
    std::string wide = jpeg;
    // Finds a place in the writer's own table by five neighbouring bytes and changes the middle
    // one from 0xa1 to 0xef. The low half of such a symbol is the number of bits that follow, so 1
    // becomes 15. The five bytes must occur in the table; if the writer's tables change, this
    // search has to change with them.
    wide[wide.find("\x42\x91\xa1\xb1\xc1") + 2] = char(0xef);
    seed("images", "regression-jpeg-wide-coefficient.jpg", wide);
    fixtures::GifSpec still;
    still.width = 3;
    still.height = 2;
    // Six palette indexes for 3 x 2 pixels, then the delay. GIF counts delays in hundredths of a
    // second, so the 25 in the animated file below is a quarter of a second.
    still.frames = {{{0, 1, 2, 3, 2, 1}, 0}};
    seed("images", "gif-still.gif", fixtures::writeGif(still));
    fixtures::GifSpec animated = still;
    animated.netscapeLoops = 3;
    animated.frames.push_back({{3, 3, 3, 0, 0, 0}, 25});
    animated.frames.push_back({{1, 1, 1, 1, 1, 1}, 5});
    const std::string gif = fixtures::writeGif(animated);
    seed("images", "gif-animated.gif", gif);
    // Without its last 12 bytes the file has no trailer, and the image data before it stops early.
    seed("images", "gif-cut.gif", gif.substr(0, gif.size() - 12));
    // Frames disposed of by restoring the previous picture were restored from before the start
    // of the decoder's frame list.
    std::string restoring = gif;
    // Walks over the graphic control blocks: 21 F9, then the block size 4, then the flags byte.
    // Bits 2 to 4 of that byte are the disposal. The mask 0x1c clears them and 3 << 2 writes
    // "restore previous", so 0x05 becomes 0x0d and the other bits stay. The search goes on one
    // byte later, or it would find the same block for ever.
    for (size_t at = restoring.find("\x21\xf9\x04"); at != std::string::npos;
         at = restoring.find("\x21\xf9\x04", at + 1))
        restoring[at + 3] = char((uint8_t(restoring[at + 3]) & ~0x1c) | (3 << 2));
    seed("images", "regression-gif-restore-previous.gif", restoring);
}

// Frames of a relay link (see fuzz_relayframes.cpp; session id 1 names the fuzzed session):
// messages in order, out of order with a duplicate, a pong, a frame of another session, and a
// close; then a message whose size field runs past its frame and a packet id far ahead.
void relayFrameSeeds()
{
    // Builds one frame with the relay code's own writer and returns it as a string, so that
    // several frames can be joined into one input.
    const auto frame = [](uint32_t session, uint32_t packet, uint32_t ack, const std::string& message) {
        const PacketBuffer body = relay::dataFrame(session, packet, ack,
                                                   reinterpret_cast<const uint8_t*>(message.data()), message.size());
        return std::string(body->begin(), body->end());
    };
    // Puts the size in front as two bytes, low byte first, with a constant zero as the high one:
    // "one" becomes 03 00 and its three letters. Texts must be shorter than 256 bytes.
    const auto message = [](const std::string& text) { return char(text.size()) + std::string(1, '\0') + text; };
    seed("relayframes", "in-order.bin",
         frame(1, 1, 0, message("one")) + frame(1, 2, 0, message("two")) + frame(1, 3, 1, message("")));
    // Packet 3 comes before 1 and 2 and has to wait. Its second copy arrives while the first still
    // waits, and packet 2 then lets both 2 and 3 through. The frames of sessions 0 and 2 must not
    // disturb this order.
    seed("relayframes", "reordered.bin",
         frame(1, 3, 0, message("three")) + frame(1, 1, 0, message("one")) + frame(1, 3, 0, message("three")) +
             frame(1, 2, 0, message("two")) + frame(0, 7, 0, "") + frame(2, 1, 0, message("other")) +
             frame(1, 0xFFFFFFFF, 0, ""));
    // The size says 255 (ff 00) and two letters follow. The literal is split because "\x00ab"
    // would be read as one long hex escape, not as a zero byte and two letters.
    seed("relayframes", "size-past-frame.bin",
         frame(1, 1, 0,
               std::string("\xff\x00"
                           "ab",
                           4)));
    seed("relayframes", "far-ahead.bin", frame(1, 1, 0, message("a")) + frame(1, 100000, 0, message("b")));
}


// Inputs of fuzz_websocket (its flags and forms are described there): frames as a server sends
// them, unmasked unless a seed says otherwise.
std::string wsFrame(uint8_t opcode, const std::string& payload, bool fin = true, bool masked = false)
{
    // The first byte is the end flag 0x80 with the opcode in the low four bits: 0x81 for a whole
    // text message, 0x01 for the first piece of one.
    std::string frame(1, char((fin ? 0x80 : 0) | opcode));
    const char mask = masked ? char(0x80) : char(0);
    // WebSocket has three length forms. Below 126 the length itself stands in the second byte; 126
    // there means that two bytes follow, and 127 that eight follow, high byte first in both. 300
    // bytes become 7E 01 2C. The top bit of the second byte says whether the payload is masked.
    if (payload.size() < 126) {
        frame += char(mask | char(payload.size()));
    } else if (payload.size() < 65536) {
        frame += char(mask | 126);
        frame += char(payload.size() >> 8);
        frame += char(payload.size() & 0xff);
    } else {
        frame += char(mask | 127);
        // Eight bytes from the highest to the lowest. The size is widened to 64 bits first, as a
        // shift by 56 would be undefined on a 32-bit size_t.
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += char((uint64_t(payload.size()) >> shift) & 0xff);
    }
    if (!masked)
        return frame + payload;
    // The four key bytes are sent in front of the payload, and each payload byte is combined with
    // key[i % 4] by XOR. For "masked" the first byte is 0x6D ^ 0x11 = 0x7C. Applying the same key
    // again gives the text back.
    const std::string key = "\x11\x22\x33\x44";
    frame += key;
    for (size_t i = 0; i < payload.size(); ++i)
        frame += char(payload[i] ^ key[i % 4]);
    return frame;
}

std::string wsClose(uint16_t code, const std::string& reason)
{
    // The payload of a close frame starts with the code, high byte first: 1000 is 03 E8. The
    // string is made from two separate characters, so a code with a zero byte in it keeps its
    // length.
    return wsFrame(0x8, std::string{char(code >> 8), char(code & 0xff)} + reason);
}

void webSocketSeeds()
{
    // Puts the two control bytes in front of the server's bytes. In the seeds below the low three
    // bits of the flags are a number from 0 to 7, and the bits 8, 16, 32, 64 and 128 are added to
    // it. The parameter is 0 unless the form uses it.
    const auto input = [](uint8_t flags, uint8_t parameter, const std::string& rest) {
        return std::string{char(flags), char(parameter)} + rest;
    };
    const std::string bye = wsClose(1000, "bye");
    seed("websocket", "messages.bin",
         input(0, 0, wsFrame(0x1, "hello") + wsFrame(0x2, std::string("\x00\x01\xff", 3)) + wsFrame(0x1, "") + bye));
    // "hello" comes in three pieces with a ping between the first two. Control frames may stand
    // inside a message, so the reader has to answer it and still keep the piece it has collected.
    seed("websocket", "fragmented.bin",
         input(1, 0,
               wsFrame(0x1, "hel", false) + wsFrame(0x9, "p") + wsFrame(0x0, "l", false) + wsFrame(0x0, "o") +
                   wsFrame(0x2, "bin", false) + wsFrame(0x0, "ary") + bye));
    seed("websocket", "ping-pong-no-close.bin",
         input(2, 0, wsFrame(0x9, "ping") + wsFrame(0xA, "pong") + wsFrame(0x1, "after")));
    // 300 and 1000 bytes are both past 125, so both frames use the two-byte length.
    seed("websocket", "long-lengths.bin",
         input(3, 0, wsFrame(0x2, std::string(300, 'x')) + wsFrame(0x1, std::string(1000, 'y')) + bye));
    seed("websocket", "masked.bin", input(0, 0, wsFrame(0x1, "masked", true, true) + bye));
    // The length says 0x03E8, 1000 bytes, and ten follow. The reader must wait for the rest or
    // give up, but not take what lies behind the ten.
    seed("websocket", "length-lies-short.bin", input(0, 0, std::string("\x81\x7e\x03\xe8", 4) + "only ten b"));
    // The largest length the protocol allows, since the top bit of the eight bytes has to be zero.
    // A single byte follows, so memory must not be set aside by the stated length.
    seed("websocket", "length-lies-huge.bin",
         input(0, 0, std::string("\x82\x7f\x7f\xff\xff\xff\xff\xff\xff\xff", 10) + "x"));
    // The eight-byte length form for just five bytes of payload. The next seed does the same with
    // the two-byte form for two bytes. The protocol asks for the shortest form, so both are
    // readable but not allowed.
    seed("websocket", "length-64-bit.bin", input(0, 0, std::string("\x82\x7f\0\0\0\0\0\0\0\x05", 10) + "abcde" + bye));
    seed("websocket", "length-not-minimal.bin", input(0, 0, std::string("\x81\x7e\x00\x02", 4) + "hi" + bye));
    // C3 starts a two-byte character, but 28 cannot be its second byte, and FF never occurs in
    // UTF-8. Text messages have to be valid UTF-8.
    seed("websocket", "text-not-utf8.bin", input(0, 0, wsFrame(0x1, "\xc3\x28 \xff") + bye));
    // The three bytes E2 82 AC are the euro sign, cut after the second. Each frame alone is not
    // valid UTF-8, but the message is, so the check must carry over from frame to frame.
    seed("websocket", "text-utf8-split.bin", input(0, 0, wsFrame(0x1, "\xe2\x82", false) + wsFrame(0x0, "\xac") + bye));
    // C1 is a whole text frame with the bit 0x40 set as well, which is reserved for extensions.
    // The literal is split so that the letter a does not become part of the hex escape before it.
    seed("websocket", "reserved-bits.bin",
         input(0, 0,
               std::string("\xc1\x01"
                           "a",
                           3) +
                   bye));
    // One reserved opcode from the data range, 3, and one from the control range, 11.
    seed("websocket", "reserved-opcode.bin", input(0, 0, wsFrame(0x3, "three") + wsFrame(0xB, "eleven")));
    seed("websocket", "continuation-first.bin", input(0, 0, wsFrame(0x0, "orphan") + bye));
    seed("websocket", "new-message-inside.bin", input(0, 0, wsFrame(0x1, "a", false) + wsFrame(0x1, "b") + bye));
    seed("websocket", "control-fragmented.bin", input(0, 0, wsFrame(0x9, "p", false) + bye));
    // Control frames may carry at most 125 bytes. 126 is the first length past that, and also the
    // first that needs the two-byte form.
    seed("websocket", "control-too-long.bin", input(0, 0, wsFrame(0x9, std::string(126, 'p')) + bye));
    // A close payload is either empty or has at least two bytes for the code, so a single byte is
    // wrong. 1005 means "no code was given" and must not be sent in a frame.
    seed("websocket", "close-forms.bin", input(0, 0, wsFrame(0x8, "x") + wsClose(1005, "")));
    // 999 is just below the first valid code, 1000, and the reason is not valid UTF-8. The text
    // behind it must no longer be delivered. Codes from 4000 to 4999, as in the next seed, are
    // open to applications.
    seed("websocket", "close-odd-code.bin", input(0, 0, wsClose(999, "\xff") + wsFrame(0x1, "after close")));
    seed("websocket", "close-app-code.bin", input(0, 0, wsClose(4001, "app")));
    seed("websocket", "stays-lua-closes.bin", input(128, 0, wsFrame(0x1, "one") + wsFrame(0x9, "")));
    seed("websocket", "stays-server-closes.bin", input(128, 0, wsFrame(0x1, "one") + bye));
    seed("websocket", "echo.bin", input(16 | 128, 0, wsFrame(0x1, "text") + wsFrame(0x2, "\xff\xfe")));
    seed("websocket", "close-after-first.bin", input(32, 0, wsFrame(0x1, "first") + wsFrame(0x1, "second") + bye));
    seed("websocket", "close-at-once.bin", input(64, 0, wsFrame(0x1, "never") + bye));
    // Answers that do not upgrade.
    seed("websocket", "status-200.bin", input(4, 98, wsFrame(0x1, "x")));
    seed("websocket", "status-404.bin", input(4, 46, ""));
    // The parameter picks which of the three required headers is left out, and the name says
    // which, so the numbers and names in this list have to stay in step with the target.
    for (const auto& [parameter, name] : {std::pair{0, "upgrade"}, std::pair{1, "connection"}, std::pair{2, "accept"}})
        seed("websocket", std::string("missing-") + name + ".bin", input(5, uint8_t(parameter), wsFrame(0x1, "x")));
    seed("websocket", "accept-wrong.bin", input(6, 3, wsFrame(0x1, "x")));
    // In form 7 the input supplies the whole HTTP answer. This one has the right status and two of
    // the headers but no Sec-WebSocket-Accept, so the frame behind it belongs to a connection that
    // should not open.
    seed("websocket", "own-answer.bin",
         input(7, 0,
               "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n" +
                   wsFrame(0x1, "x")));
    seed("websocket", "own-answer-cut.bin", input(7, 0, "HTTP/1.1 101 Swi"));
    // Found by the target: a status code past the library's status type became an undefined
    // value of it.
    seed("websocket", "regression-status-past-enum.bin",
         input(7, 0, "HTTP/1. 1101 Switching Protocols\r\nUpgra?\r\n" + wsFrame(0x1, "x")));
    seed("websocket", "own-answer-garbage.bin", input(7, 0, std::string("\x00\xff\r\n\r\n", 6)));
    // Odd headers after the required ones.
    const std::string odd = "X-Odd: \x01\x7f\r\nSec-WebSocket-Protocol: chat\r\nUpgrade: other\r\n";
    // With bit 8 the rest begins with one size byte and that many bytes of header lines; the
    // frames follow after. The lines here are 57 bytes long. A single byte holds the size, so such
    // lines must stay within 255 bytes.
    seed("websocket", "odd-headers.bin", input(8, 0, char(odd.size()) + odd + wsFrame(0x1, "x") + bye));
    const std::string deflate = "Sec-WebSocket-Extensions: permessage-deflate\r\n";
    seed("websocket", "unasked-extension.bin",
         input(8, 0, char(deflate.size()) + deflate + wsFrame(0x1, "x", true) + bye));
    // The first line has no colon. The second has one, but only a blank in front of it where the
    // name should be.
    const std::string noColon = "no colon here\r\n : \r\n";
    seed("websocket", "header-without-colon.bin",
         input(8, 0, char(noColon.size()) + noColon + wsFrame(0x1, "x") + bye));
    // Extra header lines that end the answer themselves: the frames after them arrive with it.
    const std::string early = "X-Early: 1\r\n\r\n" + wsFrame(0x1, "x") + wsFrame(0x8, "");
    // The size byte covers the frames too, as they are part of the same string. The blank line
    // inside it ends the headers, so the client gets frames in the same read as the end of the
    // answer.
    seed("websocket", "frames-inside-headers.bin", input(8, 0, char(early.size()) + early));
    const std::string upgrade = "Upgrade: websocket\r\n";
    // Form 5 with parameter 0 leaves out the Upgrade header, and bit 8 adds a line that brings it
    // back. The answer is complete again, only with its headers in another order.
    seed("websocket", "missing-upgrade-given-back.bin",
         input(8 | 5, 0, char(upgrade.size()) + upgrade + wsFrame(0x1, "x") + bye));
}

} // namespace

// The arguments are channels, sample rate and number of samples: 3000 samples at 22050 per second
// last about 0.14 seconds. Beside mono and stereo there is a file with three channels and one with
// valid headers but no samples.
void soundSeeds()
{
    seed("sound", "mono-22k.ogg", oggwriter::encodeSine(1, 22050, 3000));
    seed("sound", "stereo-44k.ogg", oggwriter::encodeSine(2, 44100, 2000));
    seed("sound", "three-channels.ogg", oggwriter::encodeSine(3, 22050, 500));
    seed("sound", "no-samples.ogg", oggwriter::encodeSine(1, 22050, 0));
    const std::string whole = oggwriter::encodeSine(1, 22050, 3000);
    seed("sound", "cut.ogg", whole.substr(0, whole.size() / 2));
    // Begins with the mark of an Ogg page, so a check of the first four bytes lets it pass, and
    // has nothing of a page after that.
    seed("sound", "oggs-junk.ogg", std::string("OggS") + std::string(64, '\x5a'));
}

// Packet record files, written by hand in the recorder's form and in the forms the reader
// must survive.
void recordSeeds()
{
    // Played into the session: far and backward times, a logout answer, a bad line.
    seed("recordplay", "hostile-times.rec", "\x03< 9223372036854775807 0f\n< -5 1e\n< 10 zz\n> 11 14\n< 12 1e\n");
    // These inputs are for the target that only reads records, so they have no selector byte in
    // front, unlike the recordplay seed above.
    seed("records", "session.rec", "< 0 0aff01\n> 0 a0010100\n< 40 1700000010320001\n< 3000 0b\n> 3100 14\n");
    // Forms at the edge of the syntax: a Windows line end, a sign that is neither < nor >, tabs in
    // place of blanks, and characters among the hex digits that do not belong there.
    seed("records", "crlf-and-others.rec", "< 1 0a\r\n# 2 ff\r\n<\t3\t-1+f-\r\n");
    // The times are the largest and the smallest 64-bit number and one past the largest. The
    // difference between the first two does not fit 64 bits either, so a reader must not subtract
    // them unchecked.
    seed("records", "hostile-times.rec",
         "< 9223372036854775807 01 < -9223372036854775808 02 < 9223372036854775808 03 < 1 04\n");
    // An odd number of hex digits, a letter that is not a hex digit, and a last line that stops
    // after the time, without data or a line end.
    seed("records", "odd-and-cut.rec", "< 5 abc\n< 6 0x1g\n< 7");
}

// LUMM files by the minimap's own saver: empty, and blocks on several floors with flags,
// colours and speeds; then one cut inside its last record.
void lummSeeds()
{
    // The minimap is one global object. It must be set up before the first call and is taken down
    // at the end, so that the tiles added here do not stay for the rest of the run. The empty file
    // has to be saved before the loop adds any.
    g_minimap.init();
    seed("lumm", "empty.lumm", g_minimap.serializeLumm());
    // 192 tiles along a flat slope: x goes from 1000 to 1191 and y goes up one every three steps,
    // from 2000 to 2063. The floor switches between 7 and 8 with each tile. Flags run through 0 to
    // 7, and colours and speeds stay within a byte: the highest speed is 10 + 191 = 201.
    for (int i = 0; i < 64 * 3; ++i) {
        const Position pos(1000 + i, 2000 + i / 3, uint8_t(7 + i % 2));
        const MinimapBlockPtr block = g_minimap.getBlock(pos);
        block->updateTile(pos.x, pos.y, MinimapTile{uint8_t(i % 8), uint8_t(i), uint8_t(10 + i)});
        block->setSeen(true);
    }
    const std::string blocks = g_minimap.serializeLumm();
    seed("lumm", "blocks.lumm", blocks);
    seed("lumm", "cut.lumm", blocks.substr(0, blocks.size() - 40));
    g_minimap.terminate();
}

void bmpSeeds()
{
    using namespace satellitefile;
    // Five pixels in a row are 15 bytes at 24 bits, and BMP pads each row to a multiple of 4, so a
    // reader must skip one byte per row. The two 32-bit forms need no padding. The same picture is
    // used for all three, in both row orders.
    const Picture picture = Picture::pattern(5, 3, 9);
    seed("bmp", "bgr24-bottom-up.bmp", writeBmp(picture, BmpKind::Bgr24BottomUp));
    seed("bmp", "bgra32-top-down.bmp", writeBmp(picture, BmpKind::Bgra32TopDown));
    seed("bmp", "bitfields32.bmp", writeBmp(picture, BmpKind::BitFields32TopDown));
}

// Fonts (see fuzz_ttf.cpp): size byte, stroke byte, then the file.
void ttfSeeds()
{
    ttfwriter::FontSpec boxes;
    // Boxes for the characters 32 to 127, with heights that depend on the code: 'A' is 65, 65 % 8
    // is 1, so its box ends at 270. They range from 200 to 690, which lets neighbouring glyphs
    // differ in size.
    for (uint32_t c = 32; c < 128; ++c)
        boxes.glyphs.push_back({c, 600, 50, 0, 550, int(200 + (c % 8) * 70)});
    // A glyph outside ASCII whose box reaches 150 units below the baseline, unlike those from the
    // loop, which all start at 0.
    boxes.glyphs.push_back({0xE9, 600, 50, -150, 550, 700});
    // The loop has already added character 32 with a box. This second entry for the same code has
    // a width but no outline.
    boxes.glyphs.push_back({' ', 300, 0, 0, 0, 0});
    const std::string font = ttfwriter::makeFont(boxes);
    // The size byte is one less than the pixel size in the name: 0x0b for 12, 0x0f for 16, 0x2f
    // for 48. The length of 2 keeps the zero stroke byte in the string.
    seed("ttf", "boxes-12px.ttf", std::string("\x0b\x00", 2) + font);
    seed("ttf", "boxes-16px-stroked.ttf", std::string("\x0f\x82", 2) + font);
    // A font whose glyphs do not keep to its own measures: with 64 units to the em and an ascender
    // of 60, the box of 'A' goes up to 900 and starts left of its origin. 'b' has neither a width
    // nor a box.
    ttfwriter::FontSpec tall;
    tall.unitsPerEm = 64;
    tall.ascender = 60;
    tall.descender = -4;
    tall.lineGap = 8;
    tall.glyphs = {{'A', 40, -20, -60, 80, 900}, {'b', 0, 0, 0, 0, 0}};
    seed("ttf", "overhanging-48px.ttf", std::string("\x2f\x03", 2) + ttfwriter::makeFont(tall));
    seed("ttf", "cut.ttf", std::string("\x07\x01", 2) + font.substr(0, font.size() / 2));
}

// Satellite directories (see fuzz_satellite.cpp): names, a 0 byte, the floor selector, then
// the chunk file.
void satelliteSeeds()
{
    using namespace satellitefile;
    // Made once and used by three seeds, as a 512 x 512 picture is costly to draw and compress;
    // the last of them takes only the first third of it.
    const std::string full = writeChunk(writeBmp(Picture::pattern(512, 512, 3), BmpKind::Bgr24BottomUp));
    // The zero byte that ends the list of names and the floor byte after it. The explicit length
    // keeps the leading zero.
    const std::string floors("\0\xf0", 2);
    seed("satellite", "satellite-chunk", "satellite-16-1000-1000-7-a.bmp.lzma" + floors + full);
    // Names are separated by line ends. Among them are a scale of 17, a capital first letter,
    // floor 16 where 15 is the last, the smallest and largest 32-bit coordinates, and a file that
    // is no map part. All of them share the one chunk file that follows.
    seed("satellite", "minimap-and-rejected-names",
         "minimap-32-31-7-0-x.bmp.lzma\nsatellite-17-1-1-7.bmp.lzma\nSatellite-16-1-1-7.bmp.lzma\n"
         "satellite-64-1-1-16.bmp.lzma\nsatellite-64--2147483648-2147483647-3.bmp.lzma\nreadme.txt" +
             floors + full);
    // The name fits, but the picture inside has 5 x 3 pixels, far fewer than the chunk above, so
    // the size must be taken from the picture and not from the name.
    seed("satellite", "small-picture",
         "satellite-32-2-2-5-s.bmp.lzma" + floors +
             writeChunk(writeBmp(Picture::pattern(5, 3, 9), BmpKind::Bgra32TopDown)));
    seed("satellite", "cut-stream", "satellite-16-4-4-7-c.bmp.lzma" + floors + full.substr(0, full.size() / 3));
}

// Minimap pictures (see fuzz_minimapimage.cpp): x, y (int32 little-endian), floor, colour
// factor byte, then the picture.
void minimapImageSeeds()
{
    // Ten bytes: x and y with four each, low byte first, then floor and factor. 32000 is 0x7D00
    // and becomes 00 7D 00 00. Negative values are turned into unsigned ones before the shift, so
    // -5 becomes FB FF FF FF.
    auto header = [](int32_t x, int32_t y, uint8_t z, uint8_t factor) {
        std::string out;
        for (const int32_t v : {x, y})
            for (int i = 0; i < 4; ++i)
                out.push_back(char((uint32_t(v) >> (8 * i)) & 0xff));
        out.push_back(char(z));
        out.push_back(char(factor));
        return out;
    };
    fixtures::PngSpec rgba;
    rgba.width = 6;
    rgba.height = 4;
    // Pixel 5, the last of the first row, has the key colour, and pixel 7, the second of the next
    // row, has alpha 0. The other values stay within a byte: the highest is 23 * 10 = 230.
    for (int i = 0; i < 6 * 4; ++i) {
        // The key colour #3300cc, a transparent pixel and ordinary ones.
        if (i == 5)
            rgba.samples.insert(rgba.samples.end(), {0x33, 0x00, 0xcc, 255});
        else
            rgba.samples.insert(rgba.samples.end(),
                                {uint16_t(i * 10), uint16_t(200 - i), uint16_t(i * 3), uint16_t(i == 7 ? 0 : 255)});
    }
    const std::string png = fixtures::writePng(rgba);
    seed("minimapimage", "rgba-middle.png", header(32000, 32000, 7, 64) + png);
    // The picture is 6 wide and 4 high, and the map's coordinates end at 65535. From x = 65533 and
    // y = 65534 it reaches past both edges, so the pixels beyond them have to be left out and not
    // wrapped round.
    seed("minimapimage", "rgba-map-edge.png", header(65533, 65534, 15, 100) + png);
    fixtures::PngSpec rgb;
    rgb.width = rgb.height = 3;
    rgb.colourType = 2;
    for (int i = 0; i < 27; ++i)
        rgb.samples.push_back(uint16_t(i * 9));
    // A factor byte of 0 goes with a picture that has no alpha channel; the nine pixels of three
    // channels are 27 samples, up to 26 * 9 = 234.
    seed("minimapimage", "rgb-nan-factor.png", header(100, 200, 0, 0) + fixtures::writePng(rgb));
    // All three parts of the position are out of range at once: x is negative, y is above 65535
    // and the floor is above 15. The picture itself is a good one, so it is the position that must
    // be refused.
    seed("minimapimage", "invalid-position.png", header(-5, 70000, 16, 1) + png);
    std::vector<uint8_t> jpegPixels;
    for (int i = 0; i < 8 * 8; ++i)
        jpegPixels.insert(jpegPixels.end(), {uint8_t(i * 4), uint8_t(i), uint8_t(255 - i)});
    seed("minimapimage", "jpeg.jpg", header(1000, 1000, 8, 32) + fixtures::writeJpeg(8, 8, jpegPixels));
}

// Module pages built into widgets (see fuzz_htmlwidgets.cpp): a selector byte (root width and
// whether the page is built again as a fragment), then the page.
void htmlWidgetSeeds()
{
    // The selector byte stands directly in the literal. This works since '<' is not a hex digit
    // and ends the escape. A page that began with a letter from a to f or a digit would need a
    // split literal.
    seed("htmlwidgets", "styled-flex.html",
         "\x0d<html><style>.row { display: flex; flex-direction: row; gap: 4px; }\n"
         "#a, .row > div:first-child { width: 50%; height: 20px; margin: 2px auto; }\n"
         "div:hover { color: #ff0000; } @media (max-width: 100px) { .row { display: block; } }</style>"
         "<div class='row' id='top'><div id='a' style='padding: 3px 1em; border: 1px solid red'>one</div>"
         "<div style='flex-grow: 2; min-width: 10px; max-height: 0'>two <b>bold</b> &amp; text</div>"
         "<span hidden>hidden</span></div></html>");
    // Leaves out some closing tags that HTML allows to be left out, gives one attribute without
    // quotes, and names a picture that does not exist, beside widgets that have a state of their
    // own.
    seed("htmlwidgets", "form-and-lists.html",
         "\x0a<html><div id='form' style='position: absolute; left: 10px; top: -5px; overflow: hidden'>"
         "<input type='radio' name='g' value='1' checked><input type='radio' name='g' value='2'>"
         "<select><option value='a'>A</option><option value='b' selected>B</option></select>"
         "<ul><li>one<li>two</ul><table><tr><td>x</td><td colspan=2>y</td></tr></table>"
         "<textarea rows=3>text</textarea><img src='missing.png' width=16 height=16></div></html>");
    seed("htmlwidgets", "no-html-element.html",
         "\x0b<style>p { display: inline-block; line-height: 1.5; text-align: center; }</style>"
         "<p id='p1'>one</p><p id='p2' style='width: calc(100% - 10px); display: none'>two</p>");
    // Twelve blocks are opened here and never closed, and the text added below closes tags that
    // were not opened. The sizes are a huge width, a negative height, 1e40, which is past the
    // range of float, and a word in place of a number.
    std::string nested = "\x0f<html><div id='top' style='display: grid; width: 999999999px; height: -4px'>";
    for (int i = 0; i < 12; ++i)
        nested += "<div style='margin: 1px; float: left'>";
    seed("htmlwidgets", "nested-and-broken.html",
         nested + "<div><div><div style='z-index: 3; opacity: 0.5; transform: rotate(9deg)'></div></div>"
                  "</span></p><div style='width: 1e40px; height: nan'></html>");
    // Only the selector byte and no page at all. The length is needed, as a literal of one zero
    // byte would otherwise give an empty string.
    seed("htmlwidgets", "empty.html", std::string("\x00", 1));
}

// Downloaded archives (see fuzz_archive.cpp): a selector byte (prefix, strip, destination),
// then the archive.
void archiveSeeds()
{
    using restest::makeZip;
    // Two entries end in the same path, client/a/b.txt, once at the top and once below build/,
    // while myclient/ only ends like the prefix and must not match it. The last name has dot parts
    // that mean nothing. Two selectors below read this one archive in different ways.
    const std::string pack = makeZip({
        {"client/", "", true},
        {"client/a/b.txt", "first"},
        {"build/client/a/b.txt", "second"},
        {"myclient/a.txt", "no"},
        {"./ok/./fine.txt", std::string(3000, 'z')},
    });
    seed("archive", "prefix-stripped.zip", std::string(1, char(0x09)) + pack);
    seed("archive", "prefix-kept-nested-destination.zip", std::string(1, char(0x12)) + pack);
    // Names that lead out of the destination: by parent parts, by an absolute path, by a drive
    // letter and by backslashes. The last one also has a parent part but stays inside, as
    // a/b/../c.txt is a/c.txt, so looking for ".." alone is not enough to judge a name.
    seed("archive", "escaping-names.zip",
         std::string(1, char(0x00)) + makeZip({{"../escaped.txt", "x"},
                                               {"a/../../escaped2.txt", "x"},
                                               {"/abs.txt", "x"},
                                               {"C:/drive.txt", "x"},
                                               {"..\\win.txt", "x"},
                                               {"dir\\", "", true},
                                               {"a/b/../c.txt", "kept"}}));
    // "top" is the folder of one entry and the whole name of the other. With the first folder
    // taken away, the second has no name left.
    seed("archive", "strip-first-folder.zip",
         std::string(1, char(0x38)) + makeZip({{"top/x/y.txt", "y"}, {"top", "t"}}));
    const std::string cut = makeZip({{"big.bin", std::string(5000, 'q')}});
    // A ZIP is read from its end, where a record of at least 22 bytes says where the list of
    // entries is. With 30 bytes gone, that record is missing, though the packed data in front is
    // still whole.
    seed("archive", "cut.zip", std::string(1, char(0x00)) + cut.substr(0, cut.size() - 30));
}

// Fills the corpus in one pass. The exit code is 2 for wrong arguments, 1 when sessionseeds::write
// returned false, and 0 otherwise.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    // Has to come before the first seeder, as seed() reads it on every call.
    g_root = argv[1];
    pngSeeds();
    binaryTreeSeeds();
    bitmapFontSeeds();
    textFormSeeds();
    lumlSeeds();
    particleSeeds();
    netSeeds();
    webSeeds();
    gameSeeds();
    protocolGameSeeds();
    sessionSeeds();
    forgeSeeds();
    cyclopediaSeeds();
    tradeSeeds();
    storeSeeds();
    // The result is kept and not acted on at once, so the other targets still get their seeds when
    // it is false. The dictionary goes beside the corpus folder: tests/fuzz/corpus gives
    // tests/fuzz/protocolgame.dict. With a slash at the end of the argument, parent_path is the
    // corpus folder itself, and the file lands inside it.
    const bool everyOpcodeSeeded = sessionseeds::write(g_root, g_root.parent_path() / "protocolgame.dict");
    soundSeeds();
    spriteSeeds();
    spriteFileSeeds();
    frameHeaderSeeds();
    catalogSeeds();
    soundCatalogSeeds();
    imageSeeds();
    relayFrameSeeds();
    recordSeeds();
    lummSeeds();
    bmpSeeds();
    ttfSeeds();
    satelliteSeeds();
    minimapImageSeeds();
    htmlWidgetSeeds();
    archiveSeeds();
    webSocketSeeds();
    // The seeds of make_corpus_readers.h are written through the same function, so they follow the
    // same folder layout.
    writeReaderSeeds(seed);
    return everyOpcodeSeeded ? 0 : 1;
}
