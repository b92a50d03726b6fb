/*
 * Reads thing types from a binary thing file, applies LUML overrides to them and answers a few
 * questions derived from the result. A record is a run of attributes up to an end code, followed
 * by one or more frame groups with their sprite ids. Nothing in it states its own length, so the
 * client version and features must be set before reading, and each payload has to be consumed
 * exactly or all later bytes are misread. The readers note their place in a ReadStep, from which
 * unserialize builds the message of a failed read.
 */
#include "game/things/thingtype.h"

#include <algorithm>

#include "core/resources/filestream.h"
#include "game/values/gamefeatures.h"
#include "game/values/gameconfig.h"
#include "game/things/phasetimeline.h"
#include "luml/lumlnode.h"
#include "util/exception.h"

namespace {

constexpr unsigned MaxAnimationPhases = 255;
constexpr int MaxAttributes = 255;

// The raw attribute code of a thing-type file of the given client version, in the codes of
// the newest layout.
uint8_t translateAttr(uint8_t c, uint16_t version)
{
    // From version 1000 on, code 16 is an extra one and the codes above it sit one higher than in
    // the newest layout: 17 is read as 16. 254 and 35 are tested before the shift, which would
    // otherwise turn them into 253 and 34.
    if (version >= 1000) {
        if (c == 16)
            return ThingAttrNoMoveAnimation;
        if (c == 254)
            return 34; // usable
        if (c == 35)
            return ThingAttrDefaultAction;
        if (c > 16)
            return static_cast<uint8_t>(c - 1);
        return c;
    }
    if (version >= 860)
        return c;
    // Versions 780 to 859 have their extra code at 8, so 9 is read as 8, 10 as 9 and so on.
    if (version >= 780) {
        if (c == 8)
            return ThingAttrChargeable;
        if (c > 8)
            return static_cast<uint8_t>(c - 1);
        return c;
    }
    if (version >= 755)
        return c == 23 ? uint8_t(ThingAttrFloorChange) : c;
    if (version >= 740) {
        // Indexed by the file's code for versions 740 to 754; codes from 29 up have no entry and
        // pass unchanged.
        static constexpr uint8_t table[29] = {0,  2,  3,   4,  5,  7,  6,  8,  9,  10, 11, 12, 13, 14, 15,
                                              16, 21, 252, 30, 25, 24, 21, 28, 20, 26, 17, 18, 19, 27};
        return c < 29 ? table[c] : c;
    }
    return c;
}

// The attributes that carry a payload, by their code in the newest layout.
const char* attributeName(uint8_t attr)
{
    switch (attr) {
        case ThingAttrGround: return "ground speed";
        case ThingAttrWritable: return "writable";
        case ThingAttrWritableOnce: return "writable once";
        case ThingAttrLight: return "light";
        case ThingAttrDisplacement: return "displacement";
        case ThingAttrElevation: return "elevation";
        case ThingAttrMinimapColor: return "minimap colour";
        case ThingAttrLensHelp: return "lens help";
        case ThingAttrCloth: return "cloth";
        case ThingAttrMarket: return "market";
        case ThingAttrDefaultAction: return "default action";
        // Null makes the description of a failed read show the code without a name.
        default: return nullptr;
    }
}

// The client version and the features that choose how the file is read.
std::string describeThingFileLayout()
{
    struct Shaping
    {
        Lmr::GameFeature feature;
        const char* what;
    };
    // These are the features that readAttributes and readFrameGroups test. One newly tested there
    // should be listed here too, or the error text will not show it.
    static constexpr Shaping kShaping[] = {
        {Lmr::FeatureWideSpriteIds, "32-bit sprite ids"},
        {Lmr::FeatureThingAnimationData, "animation data"},
        {Lmr::FeatureCreatureFrameGroups, "creature frame groups"},
        {Lmr::FeatureSignedDisplacement, "signed displacement"},
    };
    std::string text = fmt::format("client version {} with features", g_gameFeatures.getClientVersion());
    const char* separator = " ";
    for (const Shaping& s : kShaping) {
        text += fmt::format("{}{} ({}) {}", separator, int(s.feature), s.what,
                            g_gameFeatures.getFeature(s.feature) ? "on" : "off");
        separator = ", ";
    }
    return text;
}

} // namespace

// Where the reader of one record is; set before each read, so a failed read can say what it was.
struct ThingType::ReadStep
{
    enum Kind : uint8_t
    {
        AttributeCode,
        AttributePayload,
        GroupCount,
        GroupHeader,
        GroupAnimation,
        GroupSprites
    };

    Kind kind = AttributeCode;
    int index = 0; // the attribute's place in the record, or the frame group (from 1)
    int of = 0;    // the frame groups in the record
    // The code as it stood in the file, and the same code after translateAttr.
    uint8_t raw = 0, attr = 0;
    uint64_t spriteCount = 0;
    int spriteBytes = 0;

    // The index is left alone for an attribute payload, which belongs to the attribute whose code
    // was read just before.
    void at(Kind k, int i = 0, int n = 0)
    {
        kind = k;
        if (k != AttributePayload)
            index = i;
        of = n;
    }
    // Called between reading a code and its payload; the index set for the code stays valid.
    void attribute(uint8_t code, uint8_t translated)
    {
        kind = AttributePayload;
        raw = code;
        attr = translated;
    }
    void sprites(uint64_t count, int bytes)
    {
        spriteCount = count;
        spriteBytes = bytes;
    }

    // Both codes are shown when they differ: byte 17 as the third attribute of a version 1000 file
    // gives "attribute #3, code 17 (read as 16)", followed by the name if there is one.
    std::string describe() const
    {
        switch (kind) {
            case AttributeCode: return fmt::format("the code of attribute #{}", index);
            case AttributePayload: {
                const char* name = attributeName(attr);
                const std::string code = raw == attr ? fmt::format("code {}", raw)
                                                     : fmt::format("code {} (read as {})", raw, attr);
                return fmt::format("attribute #{}, {}{}{}", index, code, name ? ", " : "", name ? name : "");
            }
            case GroupCount: return "the frame-group count";
            case GroupHeader:
                return fmt::format("frame group {} of {}: its size, layers, patterns and phases", index, of);
            case GroupAnimation: return fmt::format("frame group {} of {}: its animation", index, of);
            case GroupSprites:
                return fmt::format("frame group {} of {}: its sprite ids ({} of {} bytes each)", index, of, spriteCount,
                                   spriteBytes);
        }
        return {};
    }
};

const char* categoryName(uint8_t category)
{
    switch (category) {
        case ThingCategoryItem: return "item";
        case ThingCategoryCreature: return "creature";
        case ThingCategoryEffect: return "effect";
        case ThingCategoryMissile: return "missile";
        default: return "unknown";
    }
}

// Shared by the three size checks in readFrameGroups. The number in the text is written by hand,
// so it has to follow any change of MaxSprites.
void ThingType::throwTooManySprites() { throw stdext::exception("a thing type has more than 4096 sprites"); }

// Defined here, where phasetimeline.h is included, so that destroying the timelines sees their
// complete type.
ThingType::ThingType() = default;
ThingType::~ThingType() = default;

// A timeline exists only for groups of more than one phase, so a single idle phase has to be
// derived: with 9 phases in total and 8 in the moving timeline, 1 is left for idling. Without
// either timeline the answer is 0.
int ThingType::getIdleAnimationPhases() const
{
    if (m_idleAnimator)
        return m_idleAnimator->getPhaseCount();
    if (m_animator)
        return std::max(0, int(m_animationPhases) - int(m_animator->getPhaseCount()));
    return 0;
}

int ThingType::getMeanPrice() const
{
    // These ids have a fixed price, which takes precedence over any sale data.
    switch (m_id) {
        case 3043: return 10000;
        case 3031: return 1;
        case 3035: return 100;
        default: break;
    }
    if (m_npcSaleData.empty())
        return 0;
    // Summed in 64 bits: a few large prices would overflow 32.
    int64_t sum = 0;
    for (const NPCData& npc : m_npcSaleData)
        sum += npc.buyPrice;
    // The empty list has returned above, so the divisor is not zero. The division truncates:
    // prices 10 and 15 give 12.
    return static_cast<int>(sum / static_cast<int64_t>(m_npcSaleData.size()));
}

void ThingType::setPathable(bool pathable)
{
    // The flag is the negative one, so pathable clears it. The one is 64 bits wide because a plain
    // int could not be shifted to the higher flag positions.
    const uint64_t bit = uint64_t(1) << FlagNotPathable;
    if (pathable)
        m_flags &= ~bit;
    else
        m_flags |= bit;
}

// With useRealSize the real size is compared with the sprite size: 64 against 32 is oversized, 32
// is not. Otherwise only the height in cells counts, so 1 wide by 2 high is oversized and 2 by 1
// is not.
bool ThingType::isOversized(bool useRealSize) const
{
    if (useRealSize)
        return m_realSize > g_gameConfig.getSpriteSize();
    return m_size.height() > 1;
}

void ThingType::addAnimationPhases(unsigned phases)
{
    // The phase total is one byte; a type with more would wrap round to a wrong count.
    if (m_animationPhases + phases > MaxAnimationPhases)
        throw stdext::exception("a thing type has more than 255 animation phases");
    // Reached only when the sum fits: 200 plus 55 is stored as 255, while 200 plus 56 throws with
    // the total still at 200.
    m_animationPhases = static_cast<uint8_t>(m_animationPhases + phases);
}

// Reads codes until the end code, setting a flag for each and reading the payload of those that
// have one. A code without a case consumes no further bytes.
void ThingType::readAttributes(FileStream& in, ReadStep& step)
{
    const uint16_t version = g_gameFeatures.getClientVersion();
    int count = 0;
    uint8_t attr = ThingLastAttr;
    for (;;) {
        step.at(ReadStep::AttributeCode, count + 1);
        const uint8_t raw = in.getU8();
        ++count;
        // Compared untranslated, because the shifts in translateAttr could turn the end code into
        // an ordinary attribute.
        if (raw == ThingLastAttr)
            return;
        attr = translateAttr(raw, version);
        m_flags |= flagOfAttr(attr);
        step.attribute(raw, attr);

        switch (attr) {
            case ThingAttrGround: m_groundSpeed = in.getU16(); break;
            // Both kinds share one length field; their flags tell them apart.
            case ThingAttrWritable:
            case ThingAttrWritableOnce: m_maxTextLength = in.getU16(); break;
            case ThingAttrLight:
                // Intensity comes before colour. Each takes two bytes in the file although only
                // the low one is kept, so reading single bytes would put the reader out of step.
                m_light.intensity = static_cast<uint8_t>(in.getU16());
                m_light.color = static_cast<uint8_t>(in.getU16());
                break;
            case ThingAttrDisplacement:
                // Older files carry no displacement payload; the attribute alone means 8 by 8, and
                // nothing may be read for it.
                if (version >= 755) {
                    // Both forms take four bytes and differ only in meaning: 0xFFF8 is -8 when
                    // signed and 65528 when not.
                    if (g_gameFeatures.getFeature(Lmr::FeatureSignedDisplacement)) {
                        m_displacement.x = in.getI16();
                        m_displacement.y = in.getI16();
                    } else {
                        m_displacement.x = in.getU16();
                        m_displacement.y = in.getU16();
                    }
                } else {
                    m_displacement = {8, 8};
                }
                break;
            case ThingAttrElevation: m_elevation = static_cast<uint8_t>(in.getU16()); break;
            case ThingAttrMinimapColor: m_minimapColor = static_cast<uint8_t>(in.getU16()); break;
            case ThingAttrLensHelp: m_lensHelp = static_cast<uint8_t>(in.getU16()); break;
            case ThingAttrCloth: m_clothSlot = static_cast<uint8_t>(in.getU16()); break;
            case ThingAttrMarket:
                m_marketData.category = static_cast<uint8_t>(in.getU16());
                m_marketData.tradeAs = in.getU16();
                m_marketData.showAs = in.getU16();
                m_marketData.name = in.getString();
                m_marketData.restrictVocation = in.getU16();
                m_marketData.requiredLevel = in.getU16();
                break;
            case ThingAttrDefaultAction: m_defaultAction = static_cast<PLAYER_ACTION>(in.getU16() & 0xff); break;
            default: break;
        }

        // The end code returns before this test, so a record may hold 254 attributes; the 255th
        // throws. This stops a misaligned read from running on through the file.
        if (count >= MaxAttributes)
            throw stdext::exception(fmt::format("corrupt data (id: {}, category: {}, count: {}, lastAttr: {})", m_id,
                                                int(m_category), count, int(attr)));
    }
}

// Expects a fresh object: flags are only added and m_realSize only grows, so a second record would
// mix with the first. After a throw the fields read so far remain set.
void ThingType::unserialize(uint16_t id, ThingCategory category, FileStream& in)
{
    m_null = false;
    // Set before reading because readAttributes names both in its error and readFrameGroups
    // chooses the layout by category.
    m_id = id;
    m_category = category;

    ReadStep step;
    const uint32_t start = in.tell();
    try {
        readAttributes(in, step);
        readFrameGroups(in, step);
    } catch (const stdext::exception& e) {
        // A file of another version or feature set reads out of step long before anything
        // fails: the line says where the reader was and what shaped its reading.
        throw stdext::exception(fmt::format("{} {} (its record starts at byte {}), at {} (byte {}): {}; read as {}",
                                            categoryName(category), id, start, step.describe(), in.tell(), e.what(),
                                            describeThingFileLayout()));
    }
}

void ThingType::readFrameGroups(FileStream& in, ReadStep& step)
{
    const ThingCategory category = m_category;
    const uint16_t version = g_gameFeatures.getClientVersion();
    const bool hasGroups = category == ThingCategoryCreature &&
                           g_gameFeatures.getFeature(Lmr::FeatureCreatureFrameGroups);
    step.at(ReadStep::GroupCount);
    // Without groups the file holds no count byte, and the record is read as a single group.
    const int groupCount = hasGroups ? in.getU8() : 1;
    const bool enhancedAnimations = g_gameFeatures.getFeature(Lmr::FeatureThingAnimationData);
    const bool u32Sprites = g_gameFeatures.getFeature(Lmr::FeatureWideSpriteIds);

    struct Group
    {
        int width, height;
        size_t count;
    };
    // The count is one byte, so 256 entries hold any number of groups.
    Group groups[256];
    size_t total = 0;
    m_animationPhases = 0;

    for (int g = 0; g < groupCount; ++g) {
        step.at(ReadStep::GroupHeader, g + 1, groupCount);
        // An ungrouped record counts as type 0, so its timeline becomes the idle one.
        const uint8_t groupType = hasGroups ? in.getU8() : 0;
        const uint8_t width = in.getU8();
        const uint8_t height = in.getU8();
        // Size, layers and patterns are overwritten by each group, so the last group's values
        // remain; the size may be widened after the loop.
        m_size = {width, height};
        // The real-size byte is present only for more than one cell; the largest over all groups
        // is kept.
        if (width > 1 || height > 1)
            m_realSize = std::max(m_realSize, in.getU8());
        m_layers = in.getU8();
        m_numPatternX = in.getU8();
        m_numPatternY = in.getU8();
        m_numPatternZ = version >= 755 ? in.getU8() : 1;
        const uint8_t phases = in.getU8();
        addAnimationPhases(phases);

        if (phases > 1 && enhancedAnimations) {
            step.at(ReadStep::GroupAnimation, g + 1, groupCount);
            auto timeline = std::make_unique<PhaseTimeline>();
            // The timeline is read for any group type, since its bytes have to be consumed; for a
            // type other than 0 and 1 it is then dropped.
            timeline->readFromThingFile(phases, in);
            if (groupType == 1)
                m_animator = std::move(timeline);
            else if (groupType == 0)
                m_idleAnimator = std::move(timeline);
        }

        // 64-bit product: seven bytes multiplied overflow 32 bits.
        const uint64_t n = uint64_t(width) * height * m_layers * m_numPatternX * m_numPatternY * m_numPatternZ * phases;
        // Checked before the resize, so a corrupt header cannot request a huge allocation. Seven
        // bytes multiply to less than 2^56, so the sum cannot overflow. A 2 by 2 group with 1
        // layer, patterns 4, 1, 1 and 3 phases has 48 ids.
        if (total + n > MaxSprites)
            throwTooManySprites();
        groups[g] = {width, height, static_cast<size_t>(n)};

        step.at(ReadStep::GroupSprites, g + 1, groupCount);
        step.sprites(n, u32Sprites ? 4 : 2);
        m_sprites.resize(total + n);
        // Taken after the resize, which may move the buffer.
        uint32_t* out = m_sprites.data() + total;
        if (u32Sprites) {
            for (size_t i = 0; i < n; ++i)
                out[i] = in.getU32();
        } else {
            for (size_t i = 0; i < n; ++i)
                out[i] = in.getU16();
        }
        total += n;
    }

    // Groups of different cell sizes are drawn on the largest one: smaller groups are padded
    // with empty cells, walking each block row by row, column fastest, as the file and the
    // sprite index do.
    bool differs = false;
    int maxWidth = 0, maxHeight = 0;
    for (int g = 0; g < groupCount; ++g) {
        differs |= groups[g].width != groups[0].width || groups[g].height != groups[0].height;
        // Width and height are maximised separately: groups of 1 by 2 and 2 by 1 are both laid out
        // on 2 by 2.
        maxWidth = std::max(maxWidth, groups[g].width);
        maxHeight = std::max(maxHeight, groups[g].height);
    }
    if (groupCount >= 2 && differs) {
        m_size = {maxWidth, maxHeight};
        // The id count if every phase used the largest cell size. A 1 by 1 group with 1 phase and
        // a 2 by 2 group with 8, all else 1, hold 33 ids where 36 are expected, so the first needs
        // three empty cells.
        const uint64_t expected = uint64_t(maxWidth) * maxHeight * m_layers * m_numPatternX * m_numPatternY *
                                  m_numPatternZ * m_animationPhases;
        if (expected != m_sprites.size()) {
            std::vector<uint32_t> laid;
            // Capped because expected comes from file bytes and may far exceed what the checks
            // below allow.
            laid.reserve(std::min<uint64_t>(expected, MaxSprites));
            size_t pos = 0;
            for (int g = 0; g < groupCount; ++g) {
                const Group& group = groups[g];
                // A group already at full size is copied as it is.
                if (group.width == maxWidth && group.height == maxHeight) {
                    if (laid.size() + group.count > MaxSprites)
                        throwTooManySprites();
                    laid.insert(laid.end(), m_sprites.begin() + pos, m_sprites.begin() + pos + group.count);
                    pos += group.count;
                    continue;
                }
                const size_t cells = size_t(group.width) * group.height;
                if (cells == 0) {
                    // A group without cells has no ids and adds no block.
                    pos += group.count;
                    continue;
                }
                const size_t start = pos;
                // One block for each combination of layer, pattern and phase: 48 ids in 2 by 2
                // cells make 12 blocks.
                const size_t blocks = group.count / cells;
                if (laid.size() + blocks * maxWidth * maxHeight > MaxSprites)
                    throwTooManySprites();
                for (size_t b = 0; b < blocks; ++b) {
                    for (int y = 0; y < maxHeight; ++y) {
                        // pos advances only for cells the group really has. A 1 by 1 block with id
                        // 77 becomes 77, 0, 0, 0 on 2 by 2.
                        for (int x = 0; x < maxWidth; ++x)
                            laid.push_back(x < group.width && y < group.height ? m_sprites[pos++] : 0);
                    }
                }
                pos = start + group.count;
            }
            m_sprites = std::move(laid);
        }
    }

    // One entry for each phase of all groups together, so this has to wait until the total is
    // known.
    m_textureData.resize(m_animationPhases);
}

// Changes only what the node names: other tags are skipped, values without a tag stay as they
// were, and the last of repeated tags wins.
void ThingType::unserializeLuml(const LUMLNode& node)
{
    for (const LUMLNodePtr& child : node.children()) {
        const std::string& tag = child->tag();
        if (tag == "opacity") {
            // Opacity is a fraction: values outside 0..1 would reach the drawing as they are.
            m_opacity = std::clamp(child->value<float>(), 0.0f, 1.0f);
        } else if (tag == "image") {
            m_customImage = child->value<std::string>();
        } else if (tag == "full-ground") {
            // An explicit false clears the flag even if it was set before, which differs from
            // leaving the tag out.
            const uint64_t bit = uint64_t(1) << FlagFullGround;
            if (child->value<bool>())
                m_flags |= bit;
            else
                m_flags &= ~bit;
        }
    }
}
