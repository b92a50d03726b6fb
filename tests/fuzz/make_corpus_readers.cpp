// Seeds of the reader targets (their input layouts are described in each fuzz_<name>.cpp): small
// inputs of each form the reader takes, made by our own writers or written here.

#include "make_corpus_readers.h"

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

#include <zlib.h>

#include "net/relayframes.h"
#include "support/http_streampeer.h"
#include "support/net_frames.h"
#include "support/ogg_writer.h"
#include "support/sprite_writer.h"

namespace {

// Copies the buffer byte for byte; the iterator pair sets the length, so zero bytes survive. With
// raw() as its inverse, seeds can be put together as strings while the frame builders work on
// nettest::Bytes.
std::string bytes(const nettest::Bytes& b) { return std::string(b.begin(), b.end()); }
nettest::Bytes raw(const std::string& s) { return nettest::Bytes(s.begin(), s.end()); }
// Low byte first, and bits above the 16th are dropped: 300 (0x012C) gives 2C 01, but 65536 gives
// two zero bytes. Sizes passed here must therefore stay below 65536.
std::string le16(size_t v) { return {char(v & 0xff), char((v >> 8) & 0xff)}; }
// A literal with its zero bytes.
template<size_t N>
std::string lit(const char (&text)[N])
{
    // N counts the terminator that ends the literal, so N - 1 drops that one and keeps the zeros
    // inside. lit("\x1e\x01\x00q") has 4 bytes; converting the same literal through a plain char
    // pointer would stop after 2.
    return std::string(text, N - 1);
}

// ---- text conversions ----

void clipboardSeeds(const SeedWriter& seed)
{
    seed("clipboard", "ascii.txt", "plain text\twith a tab\r\nand lines\n");
    // E9 followed by a space cannot be UTF-8, so this text only makes sense as a single-byte
    // encoding. 85 and 9F lie in the range that Latin-1 gives to control characters, 01 and 7F are
    // ASCII controls.
    seed("clipboard", "latin1.bin", "caf\xe9 \xa0\xff \x85\x9f \x01\x7f end");
    // Valid sequences of two, three and four bytes: U+00E9, U+20AC, U+1F600, then U+0085 and
    // U+00FF, which lie inside Latin-1 while U+20AC and U+1F600 do not.
    seed("clipboard", "utf8.txt", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\x85 \xc3\xbf");
    // Both sequences spell U+002F, which fits in one byte, with two and three bytes; UTF-8 forbids
    // that. The literal is split because the b would otherwise be read as another hex digit of
    // \xaf.
    seed("clipboard", "utf8-overlong.bin",
         "a\xc0\xaf"
         "b\xe0\x80\xaf");
    // ED A0 80 would decode to U+D800, a surrogate, which UTF-8 must not carry.
    seed("clipboard", "utf8-surrogate.bin", "a\xed\xa0\x80z");
    // E2 announces three bytes but the input ends after two, so a decoder has to check the
    // remaining length before it reads the third.
    seed("clipboard", "utf8-cut.bin", "ok \xe2\x82");
    // Decodes to 0x110000, one past the highest code point, 0x10FFFF.
    seed("clipboard", "utf8-above-max.bin", "\xf4\x90\x80\x80");
    seed("clipboard", "utf8-lone-continuation.bin", "\x80\xbf");
    // Little-endian UTF-16: A, e acute, a pair (U+1F600), then a lone trail unit.
    seed("clipboard", "utf16-pair.bin", std::string("A\x00\xe9\x00\x3d\xd8\x00\xde", 8));
    // The explicit length keeps the zero bytes. The second unit is DC00, a trail unit with no lead
    // before it.
    seed("clipboard", "utf16-lone-trail.bin", std::string("A\x00\x00\xdc", 4));
    // The lead unit D83D is the last one, so looking for its trail would read past the end.
    seed("clipboard", "utf16-lead-at-end.bin", std::string("A\x00\x3d\xd8", 4));
}

// ---- "config.ini" and "/data/setup" ----

void configSeeds(const SeedWriter& seed)
{
    seed("config", "defaults.ini",
         "[graphics]\nmaxAtlasSize=8192\nmapAtlasSize=0\nforegroundAtlasSize=2048\n[font]\n"
         "widget=verdana-11px-antialised\nitem-count=verdana-11px-rounded\n");
    seed("config", "letter-case.ini", "[Graphics]\nMAXATLASSIZE=4096\nMapAtlasSize = -1\n[FONT]\nWidget=w\n");
    // 70000 and -40000 do not fit in 16 bits, signed or unsigned, and 0x800 is 2048 in
    // hexadecimal. The section and one of its keys then come again with a value in the normal
    // range, so the outcome depends on how repeats are treated.
    seed("config", "out-of-range.ini",
         "[graphics]\nmaxAtlasSize=70000\nmapAtlasSize=-40000\nforegroundAtlasSize=0x800\n"
         "[graphics]\nmaxAtlasSize=1024\n");
    // Has a comment on its own line and one after a value, an empty value, a key given twice, and
    // a value with three bars that split it into four fields.
    seed("config", "fonts.ini",
         "; the fonts\n[font]\nwidget=a\nstatic-text=\nanimated-text=b ; a comment\n"
         "creature-text=c\ncreature-text=d\nitem-count=e|10|1|red\n");
    // Each line breaks another rule: no equals sign, a section header that is not closed, a key
    // without a value, a value without a key, and an indented line that follows a complete entry.
    seed("config", "malformed.ini",
         "line without a key\n[graphics\nmaxAtlasSize\n=3\n[font]\nwidget = w\n  continued\n");
}

void gameSetupSeeds(const SeedWriter& seed)
{
    // Nesting is given by two spaces of indentation per level, so the spaces inside these literals
    // are part of the data: with two fewer, a key would belong to the parent node.
    seed("gamesetup", "defaults.luml",
         "game\n"
         "  sprite-size: 32\n"
         "  draw-typing: false\n"
         "  typing-icon: /images/game/console/typing\n"
         "  map\n"
         "    viewport: 8 6\n"
         "    max-z: 15\n"
         "    sea-floor: 7\n"
         "    underground-floor: 2\n"
         "    aware-underground-floor-range: 2\n"
         "    extended-view-ui: false\n"
         "  tile\n"
         "    max-elevation: 24\n"
         "    max-things: 10\n"
         "    transparent-floor-view-range: 2\n"
         "  creature\n"
         "    force-new-walking-formula: true\n"
         "    shield-blink-ticks: 500\n"
         "    volatile-square-duration: 1000\n"
         "    adjust-creature-information-based-crop-size: false\n"
         "    use-crop-size-for-ui-draw: true\n"
         "    diagonal-walk-speed: 3.0\n"
         "    draw-information-by-widget-beta: false\n"
         "  player\n"
         "    diagonal-walk-speed: 3.0\n"
         "  render\n"
         "    invisible-ticks-per-frame: 500\n"
         "    item-ticks-per-frame: 500\n"
         "    effect-ticks-per-frame: 75\n"
         "    missile-ticks-per-frame: 75\n"
         "    animated-text-duration: 1000\n"
         "    static-duration-per-character: 60\n"
         "    min-static-text-duration: 3000\n"
         "font\n"
         "  creature-text: verdana-11px-rounded\n"
         "  animated-text: verdana-11px-rounded\n"
         "  static-text: verdana-11px-rounded\n"
         "  widget: verdana-11px-antialised\n"
         "  item-count: verdana-8px-rounded\n");
    // Values that wrap, divisors of 0 (whole and after the wrap), real numbers at their edges.
    seed("gamesetup", "edges.luml",
         "game\n"
         "  sprite-size: 256\n"
         "  map\n"
         "    viewport: 100000 -5\n"
         "    max-z: 300\n"
         "  creature\n"
         "    diagonal-walk-speed: 1e308\n"
         "  player\n"
         "    diagonal-walk-speed: -0.5\n"
         "  render\n"
         "    item-ticks-per-frame: 0\n"
         "    effect-ticks-per-frame: 65536\n"
         "    missile-ticks-per-frame: -1\n");
    // Puts words where the defaults seed has a boolean and a number, and quotes the font name.
    seed("gamesetup", "bad-values.luml",
         "game\n  draw-typing: yes\n  sprite-size: big\nfont\n  widget: \"quoted name\"\n");
    // The bars separate the fields of a font descriptor. The five values go from two plain fields
    // through a zero, a word in a number's place and a negative number to an empty name with an
    // empty field in the middle.
    seed("gamesetup", "font-descriptors.luml",
         "font\n"
         "  creature-text: fonts/a.ttf|12\n"
         "  animated-text: a|0\n"
         "  static-text: a|x|2\n"
         "  widget: a|12|-3|#ff0000\n"
         "  item-count: |12||nocolour\n");
    // Repeats happen on two levels: a key twice in one node, and the game node itself twice with
    // different children. The same key under another root node comes first.
    seed("gamesetup", "repeated-and-unknown.luml",
         "other\n  sprite-size: 64\ngame\n  sprite-size: 64\n  sprite-size: 16\n  unknown: 1\n  render\n    "
         "item-ticks-per-frame: 100\n    item-ticks-per-frame: 200\ngame\n  tile\n    max-things: 3\n");
}

// ---- sprite sheets and sound files ----

void spriteSheetSeeds(const SeedWriter& seed)
{
    // Selector: type byte % 40 - 2, last id = first id + byte * 2.
    const auto input = [](int type, int lastIds, const std::string& file) {
        // Adding 2 undoes the subtraction in the selector: type 0 is stored as 2, and 2 % 40 - 2
        // is 0 again. The second byte counts in steps of two ids, so 100 means a last id 200 above
        // the first.
        return std::string{char(type + 2), char(lastIds)} + file;
    };
    // One colour per 32 x 32 tile (so the file stays small), some tiles magenta (made
    // transparent) and some with alpha 0.
    spritefile::Pixels sheet(size_t(384) * 384 * 4);
    // i steps over bytes, four per pixel, so i / 4 is the pixel's index in a row-major sheet 384
    // wide.
    for (size_t i = 0; i < sheet.size(); i += 4) {
        const size_t x = (i / 4) % 384, y = (i / 4) / 384;
        // A row holds 384 / 32 = 12 tiles, the sheet 144. Pixel (40, 70) lies in column 1 of row
        // 2, which is tile 2 * 12 + 1 = 25; 25 is a multiple of 5, so that tile is magenta.
        const size_t tile = (y / 32) * 12 + x / 32;
        const bool magenta = tile % 5 == 0;
        // The product wraps at 256 (tile 143 gives 1287, stored as 7), but 9 is odd and there are
        // fewer than 256 tiles, so no two of the other tiles get the same red.
        sheet[i] = magenta ? 255 : uint8_t(tile * 9);
        sheet[i + 1] = magenta ? 0 : uint8_t(tile * 3);
        // The fixed blue of 40 keeps an ordinary tile from ever matching magenta by chance,
        // whatever its red and green are.
        sheet[i + 2] = magenta ? 255 : 40;
        // Independent of the magenta rule, so the two overlap at multiples of 35: tiles 0, 35, 70,
        // 105 and 140 are magenta with alpha 0.
        sheet[i + 3] = tile % 7 == 0 ? 0 : 255;
    }
    const std::string bitmap = spritefile::sheetBitmap(sheet);
    const std::string file = spritefile::writeSheet(bitmap);
    // A last id 200 above the first makes 201 ids, more than the 144 tiles of 32 x 32 in the
    // sheet.
    seed("spritesheet", "type0-past-capacity.bin", input(0, 100, file));
    seed("spritesheet", "type3-64x64.bin", input(3, 20, file));
    seed("spritesheet", "type35-whole-sheet.bin", input(35, 1, file));
    // 37 is the highest type the selector can give: it is stored as 39, and 39 % 40 - 2 is 37.
    seed("spritesheet", "type-out-of-table.bin", input(37, 3, file));
    seed("spritesheet", "other-lzma-properties.bin", input(12, 8, spritefile::writeSheet(bitmap, 0, 2, 0, 1u << 20)));
    seed("spritesheet", "pixel-offset-123.bin",
         input(0, 2, spritefile::writeSheet(spritefile::sheetBitmap(sheet, 123))));
    // The pixels alone take 384 * 384 * 4 = 589824 bytes, so 300000 ends the bitmap about halfway.
    // The cut comes before packing, so the packed data around it is complete.
    seed("spritesheet", "bitmap-cut.bin",
         input(0, 2, spritefile::writeSheet(spritefile::sheetBitmap(sheet, 54, 300000))));
    // Here the finished file is cut instead, so the packed data itself breaks off.
    seed("spritesheet", "lzma-cut.bin", input(0, 2, file.substr(0, file.size() / 2)));
}

void soundFileSeeds(const SeedWriter& seed)
{
    seed("soundfile", "mono-22k.ogg", oggwriter::encodeSine(1, 22050, 2205));
    seed("soundfile", "stereo-44k.ogg", oggwriter::encodeSine(2, 44100, 1500));
    seed("soundfile", "three-channels.ogg", oggwriter::encodeSine(3, 8000, 300));
    const std::string whole = oggwriter::encodeSine(2, 22050, 2000);
    // Keeps the first two thirds, so the stream starts normally and breaks off only after its
    // beginning has been read.
    seed("soundfile", "cut.ogg", whole.substr(0, whole.size() * 2 / 3));
    seed("soundfile", "wave.wav", oggwriter::wavFile(22050, 100));
    // The four bytes that start an Ogg page, with no page after them; the next seed ends even
    // before the fourth byte.
    seed("soundfile", "magic-only.ogg", "OggS");
    seed("soundfile", "short.bin", "Og");
}

// ---- module descriptors and UI files (zero bytes between the files) ----

std::string joined(const std::vector<std::string>& files)
{
    std::string out;
    // Puts a zero byte before each file but the first, so n files have n - 1 separators, and {"a",
    // "", "b"} becomes a, 0, 0, b. An empty file thus still holds its place. A file must not
    // contain a zero byte, or it would count as two.
    for (size_t i = 0; i < files.size(); ++i)
        out += (i ? std::string(1, '\0') : std::string()) + files[i];
    return out;
}

void moduleSeeds(const SeedWriter& seed)
{
    // The files refer to each other: m1 depends on m0, and m0 names m2 to be loaded later although
    // m2 is disabled. The Lua globals such as loadedM0 and neverRuns record which handlers ran.
    seed("modules", "loads-and-unloads.bin",
         joined({"Module\n  name: m0\n  description: the first\n  author: us\n  website: example.invalid\n"
                 "  version: 1.0\n  autoload: true\n  autoload-priority: 10\n  scripts:\n    - main\n    - lib/*\n"
                 "  load-later:\n    - m2\n  @onLoad: loadedM0 = (loadedM0 or 0) + 1\n  @onUnload: loadedM0 = 0\n",
                 "Module\n  name: m1\n  autoload: true\n  sandboxed: true\n  dependencies:\n    - m0\n"
                 "  scripts:\n    - /m1/main.lua\n  @onLoad: |\n    local x = libFunction and libFunction() or 0\n"
                 "    sandboxedValue = x\n",
                 "Module\n  name: m2\n  enabled: false\n  @onLoad: neverRuns = true\n",
                 "Module\n  name: m3\n  reloadable: false\n  devices:\n    - mobile\n    - desktop:linux\n"
                 "    - console:ios\n  @onLoad: deviceModule = true\n"}));
    // Cycles of two lengths: m0 and m1 need each other, m2 needs itself and also names itself for
    // later. m3 depends on a name that none of the four files defines.
    seed("modules", "dependency-cycles.bin",
         joined({"Module\n  name: m0\n  dependencies:\n    - m1\n", "Module\n  name: m1\n  dependencies:\n    - m0\n",
                 "Module\n  name: m2\n  dependencies:\n    - m2\n  load-later:\n    - m2\n",
                 "Module\n  name: m3\n  dependencies:\n    - missing\n  load-later:\n    - m0\n    - nowhere\n"}));
    seed("modules", "bad-values.bin",
         joined(
             {"Module\n  name: m0\n  autoload: true\n  autoload-priority: many\n", "Module\n  description: no name\n",
              "Other\n  name: m2\n",
              "Module\n  name: m3\n  enabled: maybe\n  devices:\n    - bogus\n    - desktop:linux:extra\n    - :\n"}));
    // Each module fails in another way: code that does not parse, errors raised on load and on
    // unload, scripts with no source here, and a loop that never ends. The last one returns only
    // if whoever runs the script sets a bound on it.
    seed("modules", "failing-code.bin",
         joined({"Module\n  name: m0\n  autoload: true\n  @onLoad: this is not Lua\n",
                 "Module\n  name: m1\n  autoload: true\n  @onLoad: error('refused')\n  @onUnload: error('again')\n",
                 "Module\n  name: m2\n  autoload: true\n  scripts:\n    - missing\n    - nothing/*\n",
                 "Module\n  name: m3\n  autoload: true\n  @onLoad: while true do end\n"}));
    // The same name twice: the second descriptor updates the first module.
    seed("modules", "same-name-twice.bin",
         joined({"Module\n  name: twin\n  dependencies:\n    - m9\n  scripts:\n    - main\n",
                 "Module\n  name: twin\n  autoload: true\n  scripts:\n    - lib/*.lua\n"}));
}

void uiFileSeeds(const SeedWriter& seed)
{
    // The layout below takes its styles and $spacing from here, so a renamed style has to be
    // changed in both. Panel is declared twice, first with a # and then without it on another
    // base.
    const std::string styles = "Button < UIWidget\n  size: 40 20\n  text-align: center\n  !text: tr('Ok')\n"
                               "  @onClick: return true\n"
                               "#Panel < UIWidget\n  layout: verticalBox\n  padding: 4\n"
                               "Panel < UIButton\n"
                               "Label < UIWidget\n  text: label\n  color: #ff0000\n  &custom: 3\n"
                               "Edit < UITextEdit\n  text: typed\n  text-hidden: true\n"
                               "&spacing: 6\n";
    const std::string layout = "Panel\n  id: top\n  size: 200 100\n  @onSetup: setupRan = true\n"
                               "  Button\n    id: ok\n    anchors.top: parent.top\n    anchors.left: parent.left\n"
                               "  Label\n    id: label\n    margin-top: $spacing\n    layout:\n      type: grid\n"
                               "      cell-size: 10 10\n      num-columns: 2\n    Edit\n      id: edit\n"
                               "    UIWidget\n      !tooltip: 'a' .. 'b'\n";
    // Small builds on Label, which only the styles file and the system's variant declare, so this
    // file depends on the others being read too.
    const std::string device = "Small < Label\n  size: 10 10\nSmall\n  id: device-main\n";
    const std::string os = "Label < UIWidget\n  text: from the system's variant\n";
    // The flag byte stands directly before the first file, with no zero byte after it. The files
    // are told apart by position alone: styles, layout, device, system. The next seed has the same
    // files and differs only in the lowest flag bit.
    seed("uifiles", "module-files.bin", std::string(1, char(0x04)) + joined({styles, layout, device, os}));
    seed("uifiles", "downloaded-files.bin", std::string(1, char(0x05)) + joined({styles, layout, device, os}));
    seed("uifiles", "layouts.bin",
         std::string(1, char(0x0a)) +
             joined(
                 {"Box < UIWidget\n  layout: horizontalBox\n  fit-children: true\n",
                  "Box\n  id: row\n  UIWidget\n    size: 10 10\n  UIWidget\n    size: 20 5\n    anchors.fill: parent\n"
                  "  UIWidget\n    layout:\n      type: flex\n      flex-direction: column\n"}));
    // The empty third string is needed to keep Label in the fourth place; without it, that file
    // would move up to the third.
    seed("uifiles", "bad-declarations.bin",
         std::string(1, char(0x02)) +
             joined({"A < B < C\nLater < Missing\n< NoName\n#Unique < UIWidget\nUnique < UIWidget\n",
                     "UIWidget\n  id: one\nUIWidget\n  id: two\n", "", "Label < UIWidget\n  text: x\n"}));
    // The styles file is empty and NotAStyle is declared nowhere, so the lookup of the style has
    // to fail.
    seed("uifiles", "undefined-style.bin", std::string(1, char(0x03)) + joined({"", "NotAStyle\n  id: x\n"}));
    // Every widget of a style that held itself made another one until the stack overflowed.
    seed("uifiles", "regression-style-holds-itself.bin",
         std::string(1, char(0x02)) + joined({"Self < UIWidget\n  Self\n", "Self\n  id: top\n"}));
}

// ---- the script listener and the relay: game frames as a server writes them ----

nettest::FrameOptions frameOptions(bool checksum, bool sequence, bool xtea, uint16_t version)
{
    nettest::FrameOptions options;
    options.clientVersion = version;
    options.checksum = checksum;
    options.sequence = sequence;
    options.xtea = xtea;
    // One fixed key for all frames, filled in even when xtea is off. A reader needs this same key
    // to decrypt the frames made with it.
    options.key = {0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10};
    return options;
}

void listenerSeeds(const SeedWriter& seed)
{
    // Flags, framing byte (script length | 128 for 1405), script, peers (length-prefixed but the last).
    const auto input = [](uint8_t flags, uint8_t framing, const std::string& script,
                          const std::vector<std::string>& peers) {
        // The script's length shares its byte with the 0x80 bit, so a script must stay under 128
        // bytes: 5 bytes with 0x80 give 0x85, while a length of 128 would set that bit by itself.
        std::string out{char(flags), char(framing | script.size())};
        out += script;
        // The last peer takes everything up to the end of the input, so it needs no length: peers
        // of 10 and 20 bytes become 0A 00, the 10 bytes, then the 20. A single peer has no prefix
        // at all.
        for (size_t i = 0; i < peers.size(); ++i)
            out += (i + 1 < peers.size() ? le16(peers[i].size()) : std::string()) + peers[i];
        return out;
    };
    // The script begins with a zero byte, so without the explicit length the string would be
    // empty.
    const std::string script("\x00\x01\x04\x0a\x0b", 5);
    // Frame i carries i extra x after an 8-byte message and the number i + 1: a count of 3 gives
    // bodies of 8, 9 and 10 bytes numbered 1, 2, 3. The 05 00 in the message covers only hello, so
    // the x are left over behind it.
    const auto frames = [](const nettest::FrameOptions& options, int count) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += bytes(nettest::buildFrame(raw(lit("\x1e\x05\x00hello") + std::string(size_t(i), 'x')), options,
                                             uint32_t(i + 1)));
        return out;
    };
    seed("listener", "plain-two-peers.bin",
         input(
             0x01 | 0x20, 0, script,
             {frames(frameOptions(false, false, false, 1100), 3), frames(frameOptions(false, false, false, 1100), 1)}));
    seed("listener", "checksum-1405.bin",
         input(0x00 | 0x04, 0x80, script, {frames(frameOptions(true, false, false, 1405), 2)}));
    // The empty peer in the middle is just the prefix 00 00. Numbering starts at 1 for each call
    // of frames, so the last peer begins again at 1 and does not continue from the first.
    seed("listener", "xtea-sequence.bin",
         input(
             0x02 | 0x08 | 0x10, 0, script,
             {frames(frameOptions(false, true, true, 1100), 2), "", frames(frameOptions(false, true, true, 1100), 1)}));
    {
        nettest::Deflater deflater(true, false);
        const auto options = frameOptions(false, true, false, 1100);
        // The deflated frame has the number 1 with the top bit set, the uncompressed one after it
        // the number 2 without that bit. The pair shows whether a reader returns to plain bodies
        // after a compressed one.
        const std::string compressed =
            bytes(nettest::buildFrame(deflater.compress(raw(std::string(200, 'z'))), options, 0x80000001u)) +
            bytes(nettest::buildFrame(raw(lit("\x1e\x01\x00q")), options, 2));
        seed("listener", "compressed.bin", input(0x08, 0, script, {compressed}));
    }
    // A header that announces more than comes, a peer that resets, an accept nobody answers.
    seed("listener", "cut-and-reset.bin",
         input(0x01 | 0x40 | 0x80, 0, script,
               {std::string("\xff\x00partial", 9), frames(frameOptions(false, false, false, 1100), 1)}));
    // The size field is right: 8 bytes follow, 01 to 04 and then abcd. The literal is split so
    // that the a is not read as a hex digit of \x04. The script is empty here, so the framing byte
    // is 0.
    seed("listener", "bad-checksum.bin",
         input(0x04, 0, "",
               {std::string("\x08\x00\x01\x02\x03\x04"
                            "abcd",
                            10)}));
}

void proxySeeds(const SeedWriter& seed)
{
    // A relay frame of session n (1 is the session, 2 and up sessions that do not exist).
    const auto data = [](uint32_t session, uint32_t packet, uint32_t ack, const std::string& message) {
        // Uses the relay's own frame builder, so these seeds follow its layout when it changes.
        // The frames from control are spelled out by hand below and have to be adapted separately.
        const PacketBuffer frame = relay::dataFrame(session, packet, ack,
                                                    reinterpret_cast<const uint8_t*>(message.data()), message.size());
        return std::string(frame->begin(), frame->end());
    };
    const auto control = [](uint32_t session, uint32_t packet) {
        // After the size come 12 bytes: session, packet number and four zeros, each field four
        // bytes with the low one first. Only the low byte of the session is written, so it must be
        // below 256, while the packet number is written whole.
        return le16(relay::MIN_BODY) + std::string{char(session), 0, 0, 0} +
               std::string{char(packet), char(packet >> 8), char(packet >> 16), char(packet >> 24)} +
               std::string(4, '\0');
    };
    // The number stays 1 unless a caller passes another, and no call here does, so the order of
    // the messages comes from the relay's packet numbers alone.
    const auto game = [](const nettest::FrameOptions& options, const std::string& body, uint32_t sequence = 1) {
        return bytes(nettest::buildFrame(raw(body), options, sequence));
    };
    const auto plain = frameOptions(false, false, false, 1100);
    // Each packet acknowledges one less than its own number: 0, 1, 2 for packets 1, 2, 3.
    seed("proxy", "in-order-answered.bin",
         std::string(1, char(0x01 | 0x20)) +
             data(1, 1, 0,
                  game(plain, lit("\x1e\x01\x00"
                                  "a"))) +
             data(1, 2, 1,
                  game(plain, lit("\x1e\x01\x00"
                                  "b"))) +
             data(1, 3, 2,
                  game(plain, lit("\x1e\x01\x00"
                                  "c"))));
    // Session 1 gets its packets as 3, 1, 3, 2, 1: one repeat comes before its turn and one after
    // it. In the order of their numbers they read one, two, three. Frames for sessions 0 and 2
    // stand in between, and packet 2 acknowledges 7, a number not used by any packet here.
    seed("proxy", "reordered-duplicates.bin",
         std::string(1, char(0x01)) + data(1, 3, 0, game(plain, "three")) + data(1, 1, 0, game(plain, "one")) +
             data(1, 3, 0, game(plain, "three")) + control(0, 0) + data(2, 1, 0, game(plain, "other")) +
             data(1, 2, 7, game(plain, "two")) + data(1, 1, 0, game(plain, "old")));
    const auto checked = frameOptions(true, false, true, 1405);
    seed("proxy", "checksum-xtea-1405.bin",
         std::string(1, char(0x01 | 0x02 | 0x08 | 0x10)) + data(1, 1, 0, game(checked, lit("\x1e\x02\x00hi"))) +
             data(1, 2, 0, game(checked, lit("\x1e\x02\x00ho"))));
    // The control frame for session 1 has the highest packet number, all four bytes FF, and more
    // data for the same session follows it.
    seed("proxy", "relay-closes-session.bin",
         std::string(1, char(0x01 | 0x04)) + data(1, 1, 0, game(frameOptions(false, true, false, 1100), "x")) +
             control(1, 0xFFFFFFFF) + data(1, 2, 0, game(plain, "after")));
    seed("proxy", "never-ready.bin",
         std::string(1, char(0x00)) + data(1, 1, 0, game(plain, "unready")) + control(0, 9));
    // Packet 100000 leaves a gap from 2 to 99999, which a reader must not try to fill with memory.
    // The last frame has a true size of 11, one byte less than the 12 that control writes.
    seed("proxy", "far-ahead-and-short.bin",
         std::string(1, char(0x01 | 0x80)) + data(1, 1, 0, game(plain, "a")) + data(1, 100000, 0, game(plain, "b")) +
             std::string("\x0b\x00"
                         "eleven byte",
                         13));
    // The relay frame around the first message is whole; only the game frame inside claims 255
    // bytes and has 2. The final piece is cut at the relay's own level: it announces 240 bytes and
    // 4 follow.
    seed("proxy", "size-lies-and-cut.bin",
         std::string(1, char(0x01 | 0x40)) +
             data(1, 1, 0,
                  std::string("\xff\x00"
                              "ab",
                              4)) +
             data(1, 2, 0, game(plain, "ok")) + std::string("\xf0\x00\x01\x00\x00\x00", 6));
}

// ---- HTTP answers (responses separated by "\n~~~~\n", each with its redirect pick first) ----

std::string gzipped(const std::string& text, int windowBits)
{
    // Zeroed before deflateInit2, which reads the allocator fields; null there selects zlib's own
    // allocator.
    z_stream stream{};
    // windowBits also chooses the wrapper: 15 gives a zlib stream, 15 + 16 = 31 a gzip one. If the
    // setup fails, the result is an empty string.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflate is called once, without a loop, so the whole result has to fit here. 3000 bytes of
    // text get 3128, far more than a single repeated letter needs; the 128 leave room for the
    // wrapper when the text is short.
    std::string out(text.size() + 128, '\0');
    // The cast removes const only because next_in is declared without it by default; deflate does
    // not write to its input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts the buffer to the bytes really produced; the zeros left behind them would otherwise
    // count in the Content-Length values made from size().
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

void httpSeeds(const SeedWriter& seed)
{
    const std::string next = "\n~~~~\n";
    const auto answer = [](uint8_t redirect, const std::string& text) { return std::string(1, char(redirect)) + text; };
    // Only the flag byte comes before the first answer, and the separator stands between answers,
    // not after the last. An answer must not contain the separator itself, or it would be split
    // there.
    const auto input = [&](uint8_t flags, const std::vector<std::string>& answers) {
        std::string out(1, char(flags));
        for (size_t i = 0; i < answers.size(); ++i)
            out += (i ? next : std::string()) + answers[i];
        return out;
    };
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 11\r\n\r\nhello world";
    const std::string found = "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n";
    seed("http", "get-ok.bin", input(0x00, {answer(0, ok)}));
    // The chunks of 5 and 6 bytes make up hello world. The second size has an extension and a
    // trailer line follows the last chunk, so a reader must skip both to keep them out of the
    // body.
    seed(
        "http", "post-chunked.bin",
        input(0x01,
              {answer(0, "HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;ext=1\r\n world\r\n"
                         "0\r\nTrailer: x\r\n\r\n")}));
    const std::string body(3000, 'g');
    const std::string gzip = gzipped(body, 31);
    // Content-Length counts the bytes sent, so it is taken from the compressed size and not from
    // the 3000 of the body.
    seed("http", "download-gzip.bin",
         input(0x02, {answer(0, "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                                    std::to_string(gzip.size()) + "\r\n\r\n" + gzip)}));
    // HTTP's deflate coding means the zlib wrapper, hence 15 and not a raw stream.
    const std::string deflated = gzipped(body, 15);
    const std::string brotli = support::brotliOfZeros(3000);
    seed("http", "get-brotli.bin",
         input(0x00, {answer(0, "HTTP/1.1 200 OK\r\nContent-Encoding: br\r\nContent-Length: " +
                                    std::to_string(brotli.size()) + "\r\n\r\n" + brotli)}));
    // A chunk without its line end, and a chunk size past 64 bits.
    seed("http", "chunked-faults.bin",
         input(0x03, {answer(0, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nokXX0\r\n\r\n"),
                      answer(0, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\nx")}));
    // Content-Length gives the full size but only half is sent, so the answer and the compressed
    // stream inside it both end early.
    seed("http", "get-deflate-cut.bin",
         input(0x00, {answer(0, "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: " +
                                    std::to_string(deflated.size()) + "\r\n\r\n" +
                                    deflated.substr(0, deflated.size() / 2))}));
    // Redirects of every form in the table, chained to an answer.
    seed("http", "redirect-chain.bin",
         input(0x02,
               {answer(1, found), answer(2, "HTTP/1.1 301 Moved\r\n\r\n"), answer(3, "HTTP/1.1 307 Temporary\r\n\r\n"),
                answer(4, "HTTP/1.1 308 Permanent\r\n\r\n"), answer(11, found), answer(0, ok)}));
    seed("http", "redirect-post-303.bin", input(0x01, {answer(12, "HTTP/1.1 303 See Other\r\n\r\n"), answer(0, ok)}));
    // Six redirects stand before the final answer, so only a reader that follows all six gets to
    // it.
    seed("http", "redirects-past-the-limit.bin",
         input(0x00, {answer(1, found), answer(1, found), answer(1, found), answer(1, found), answer(1, found),
                      answer(1, found), answer(0, ok)}));
    seed("http", "redirect-nowhere.bin", input(0x03, {answer(6, found), answer(7, found), answer(0, ok)}));
    seed("http", "redirect-bad-targets.bin", input(0x00, {answer(8, found), answer(9, found)}));
    seed("http", "redirect-tls-and-empty.bin", input(0x00, {answer(5, found), answer(10, found), answer(0, ok)}));
    seed("http", "redirect-other-forms.bin",
         input(0x02, {answer(13, found), answer(14, found), answer(15, found), answer(0, ok)}));
    // The 404 still has a body to read, while a 204 has none by definition and so ends with its
    // headers, even without a length.
    seed("http", "status-forms.bin",
         input(0x03, {answer(0, "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope"),
                      answer(0, "HTTP/1.0 204 No Content\r\n\r\n")}));
    seed("http", "download-failure.bin", input(0x02, {answer(0, "HTTP/1.1 500 Oops\r\nContent-Length: 3\r\n\r\nbad")}));
    // The first answer promises 100 bytes and has 5; the second has no status line at all.
    seed("http", "cut-and-broken.bin",
         input(0x03, {answer(0, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"), answer(0, "garbage\r\n\r\n")}));
    // One empty answer adds nothing, so the whole input is the flag byte.
    seed("http", "no-answer.bin", input(0x00, {""}));
    seed("http", "cancelled-at-once.bin", input(0x04 | 0x02, {answer(0, ok)}));
    seed("http", "cancelled-on-progress.bin",
         input(0x08 | 0x02, {answer(0, "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'p'))}));
    // Location has no meaning as a redirect in a 200 answer, so it must not be followed.
    seed("http", "headers-early-reset.bin",
         input(0x10 | 0x20 | 0x40 | 0x80, {answer(0, "HTTP/1.1 200 OK\r\nSet-Cookie: a=b\r\nLocation: /ignored\r\n"
                                                     "Content-Length: 2\r\n\r\nok")}));
}

} // namespace

// The only way into the functions above, so a new group of seeds has to be called from here. The
// groups share nothing but the writer, and no seed's content depends on the order of the calls.
void writeReaderSeeds(const SeedWriter& seed)
{
    clipboardSeeds(seed);
    configSeeds(seed);
    gameSetupSeeds(seed);
    spriteSheetSeeds(seed);
    soundFileSeeds(seed);
    moduleSeeds(seed);
    uiFileSeeds(seed);
    listenerSeeds(seed);
    proxySeeds(seed);
    httpSeeds(seed);
}
