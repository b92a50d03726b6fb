// The generated catalogue messages: schema shape (packages, numbers, labels, reserved numbers)
// and the proto2 behaviour the readers rely on.

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include "appearances.pb.h"
#include "sounds.pb.h"
#include "staticdata.pb.h"

namespace pb = lumaris::protobuf::appearances;
namespace sd = lumaris::protobuf::staticdata;
namespace snd = lumaris::protobuf::sounds;
using google::protobuf::FieldDescriptor;

namespace {

// Takes ints so that values above 0x7f, such as 0xf0, can stand in the braces without a narrowing
// error; each becomes one char. Zero bytes are kept, because the string carries its length.
std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (const int v : b)
        s.push_back(static_cast<char>(v));
    return s;
}

} // namespace

TEST(Schema, FilesAndDeclarationOrder)
{
    const auto* app = pb::Appearances::descriptor()->file();
    EXPECT_EQ(app->package(), "lumaris.protobuf.appearances");
    EXPECT_EQ(app->syntax(), google::protobuf::FileDescriptor::SYNTAX_PROTO2);
    // The counts are asserted rather than expected, so a shorter schema ends the test before an
    // index below runs past the end.
    ASSERT_EQ(app->message_type_count(), 30);
    EXPECT_EQ(app->message_type(0)->name(), "Coordinate");
    EXPECT_EQ(app->message_type(8)->name(), "AppearanceFlags");
    EXPECT_EQ(app->message_type(9)->name(), "AppearanceFlagUpgradeClassification");
    EXPECT_EQ(app->message_type(27)->name(), "SpecialMeaningAppearanceIds");
    EXPECT_EQ(app->message_type(29)->name(), "AppearanceFlagProficiency");
    ASSERT_EQ(app->enum_type_count(), 7);
    EXPECT_EQ(app->enum_type(6)->name(), "FIXED_FRAME_GROUP");

    const auto* flags = pb::AppearanceFlags::descriptor();
    EXPECT_EQ(flags->field_count(), 67);
    ASSERT_EQ(flags->reserved_range_count(), 5);
    // Five ranges of one number each. A descriptor's range end is exclusive, so the first is 65 to
    // 66 and the last 69 to 70.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(flags->reserved_range(i)->start, 65 + i);
        EXPECT_EQ(flags->reserved_range(i)->end, 66 + i);
    }
    // Indexes follow declaration order, not field numbers: index 63 holds number 64, and the next
    // field jumps over the reserved 65 to 69 to 70.
    EXPECT_EQ(flags->field(63)->number(), 64);
    EXPECT_EQ(flags->field(64)->number(), 70);
    EXPECT_EQ(flags->FindFieldByName("restrict_to_vocation")->label(), FieldDescriptor::LABEL_REPEATED);
    EXPECT_FALSE(flags->FindFieldByName("restrict_to_vocation")->is_packed());
    const auto* info = pb::SpriteInfo::descriptor();
    // Declared before the field with number 6 although its own number is 7, so index and number
    // part ways here.
    EXPECT_EQ(info->field(5)->name(), "bounding_square");
    EXPECT_EQ(info->field(6)->number(), 6);

    const auto* staticFile = sd::Staticdata::descriptor()->file();
    EXPECT_EQ(staticFile->package(), "lumaris.protobuf.staticdata");
    EXPECT_EQ(staticFile->message_type_count(), 8);
    EXPECT_EQ(sd::House::descriptor()->FindFieldByNumber(7)->name(), "SQMs");

    const auto* soundFile = snd::Sounds::descriptor()->file();
    EXPECT_EQ(soundFile->package(), "lumaris.protobuf.sounds");
    EXPECT_EQ(soundFile->message_type_count(), 11);
    const auto* effects = snd::ESoundEffectType_descriptor();
    EXPECT_EQ(effects->value_count(), 335);
    EXPECT_EQ(effects->FindValueByNumber(10001)->name(), "SOUND_EFFECT_TYPE_GodspellKillAllMonsters");
    EXPECT_EQ(effects->FindValueByNumber(2544)->name(), "SOUND_EFFECT_TYPE_ApeBark");
    EXPECT_EQ(effects->FindValueByNumber(2644)->name(), "SOUND_EFFECT_TYPE_ApeDeath");
}

TEST(Schema, Proto2Defaults)
{
    pb::Appearances empty;
    ASSERT_TRUE(empty.ParseFromString(""));
    EXPECT_EQ(empty.object_size() + empty.outfit_size() + empty.effect_size() + empty.missile_size(), 0);
    EXPECT_FALSE(empty.has_special_meaning_appearance_ids());

    pb::SpriteAnimation animation;
    EXPECT_FALSE(animation.has_loop_type());
    EXPECT_EQ(animation.loop_type(), pb::ANIMATION_LOOP_TYPE_PINGPONG);
    // Setting a field to its default still makes it present, so it is written. The enum number is
    // negative and is sign-extended to 64 bits, which takes ten groups of seven bits.
    animation.set_loop_type(pb::ANIMATION_LOOP_TYPE_PINGPONG);
    EXPECT_EQ(animation.SerializeAsString().size(), 11u); // tag and a ten-byte varint

    EXPECT_EQ(pb::AppearanceFlagMarket().category(), pb::ITEM_CATEGORY_ARMORS);
    pb::AppearanceFlagHook hook;
    EXPECT_EQ(hook.south(), pb::HOOK_TYPE_SOUTH);
    EXPECT_FALSE(hook.has_south());

    sd::Creature creature;
    // 0x20 is field 4 as a varint (4 * 8 + 0). The value is zero, yet the field counts as present
    // because it was on the wire.
    ASSERT_TRUE(creature.ParseFromString(bytes({0x20, 0x00})));
    EXPECT_TRUE(creature.has_category());
    // Reading an unset submessage yields its default instance, so no presence check is needed
    // first.
    EXPECT_EQ(creature.outfit().looktype(), 0);
    EXPECT_FALSE(creature.outfit().has_colors());
    sd::Outfit outfit;
    outfit.set_looktype(-1);
    const std::string wire = outfit.SerializeAsString();
    // A plain int32 also spends ten bytes on -1, plus one for the tag 0x08 (field 1, varint).
    EXPECT_EQ(wire.size(), 11u);
    EXPECT_EQ(wire[0], 0x08);
    sd::Outfit back;
    ASSERT_TRUE(back.ParseFromString(wire));
    EXPECT_EQ(back.looktype(), -1);

    snd::NumericSoundEffect effect;
    EXPECT_FALSE(effect.has_random_pitch());
    EXPECT_EQ(effect.random_pitch().min_value(), 0.0f);
}

TEST(Schema, ClosedEnumsAndUnknownFields)
{
    // restrict_to_vocation 0, 1, 10, 7: the 7 is not a profession.
    pb::AppearanceFlags flags;
    // The tag 0xf0 0x03 decodes to 0x70 + 3 * 128 = 496, which is field 62 as a varint. The parse
    // succeeds despite the 7, which moves to the unknown fields and leaves three values.
    ASSERT_TRUE(flags.ParseFromString(bytes({0xf0, 0x03, 0, 0xf0, 0x03, 1, 0xf0, 0x03, 10, 0xf0, 0x03, 7})));
    ASSERT_EQ(flags.restrict_to_vocation_size(), 3);
    EXPECT_EQ(flags.restrict_to_vocation(2), pb::PLAYER_PROFESSION_PROMOTED);
    EXPECT_EQ(flags.GetReflection()->GetUnknownFields(flags).field_count(), 1);

    // A reserved number survives a round trip and touches nothing known.
    pb::AppearanceFlags reserved;
    // 0x88 0x04 is 8 + 4 * 128 = 520, field 65 as a varint.
    const std::string field65 = bytes({0x88, 0x04, 0x01});
    ASSERT_TRUE(reserved.ParseFromString(field65));
    EXPECT_EQ(reserved.SerializeAsString(), field65);
    EXPECT_FALSE(reserved.has_bank());

    snd::NumericSoundEffect effect;
    // Field 2 with 20, which the enum lacks: the field stays unset and the getter falls back to
    // the default.
    ASSERT_TRUE(effect.ParseFromString(bytes({0x10, 20})));
    EXPECT_FALSE(effect.has_numeric_sound_type());
    EXPECT_EQ(effect.numeric_sound_type(), snd::NUMERIC_SOUND_TYPE_UNKNOWN);

    pb::Appearances truncated;
    // Field 1 announces five bytes but only one follows, so parsing must fail.
    EXPECT_FALSE(truncated.ParseFromString(bytes({0x0a, 0x05, 0x08})));
}

TEST(Schema, RepeatedScalarsReadPackedWriteUnpacked)
{
    pb::SpriteInfo packed, unpacked;
    // 0x2a is field 5 as one length-delimited block, 0x28 the same field as single varints. The
    // parser takes either form, while the writer follows the schema and not the input.
    ASSERT_TRUE(packed.ParseFromString(bytes({0x2a, 0x03, 1, 2, 3})));
    ASSERT_TRUE(unpacked.ParseFromString(bytes({0x28, 1, 0x28, 2, 0x28, 3})));
    ASSERT_EQ(packed.sprite_id_size(), 3);
    EXPECT_EQ(packed.SerializeAsString(), unpacked.SerializeAsString());
    EXPECT_EQ(packed.SerializeAsString(), bytes({0x28, 1, 0x28, 2, 0x28, 3}));

    pb::SpriteInfo order;
    order.set_bounding_square(1);
    order.mutable_animation()->set_loop_count(1);
    const std::string wire = order.SerializeAsString();
    EXPECT_EQ(wire[0], 0x32); // field 6 before field 7
    // The animation takes bytes 0 to 3 (tag, length, and a two-byte loop count), so the tag of
    // field 7 lands at index 4.
    EXPECT_EQ(wire[4], 0x38);

    snd::RandomSoundEffect random;
    ASSERT_TRUE(random.ParseFromString(bytes({0x0a, 0x02, 4, 5})));
    EXPECT_EQ(random.random_sound_id_size(), 2);
    snd::AmbienceObjectStream stream;
    ASSERT_TRUE(stream.ParseFromString(bytes({0x12, 0x02, 4, 5})));
    EXPECT_EQ(stream.counted_appearance_types(1), 5u);
}
