#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "graphics/hash.h"
#include "graphics/hashcontroller.h"
#include "graphics/matrix.h"

namespace {

TEST(DrawHash, Fnv1aMatchesTheReferenceVectors)
{
    struct Case
    {
        std::string_view text;
        uint64_t hash;
    };
    // The published 64-bit FNV-1a test vectors.
    const Case cases[] = {
        {"", 0xcbf29ce484222325ull},
        {"a", 0xaf63dc4c8601ec8cull},
        {"foobar", 0x85944171f73967e8ull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stdext::fnv1a(c.text.data(), c.text.size()), c.hash) << c.text;

    // Values hash their bytes; negative zero hashes as positive zero.
    const uint32_t word = 0x01020304;
    EXPECT_EQ(stdext::hashValue(word), stdext::fnv1a(&word, 4));
    EXPECT_EQ(stdext::hashValue(-0.0f), stdext::hashValue(0.0f));
    EXPECT_EQ(stdext::hashFloat(-0.0f), stdext::hashValue(0.0f));
    EXPECT_EQ(stdext::hashFloat(0.5f), stdext::hashValue(0.5f));
    EXPECT_NE(stdext::hashValue(1.0f), stdext::hashValue(0.0f));
}

TEST(DrawHash, RectHashSeesBothCorners)
{
    const Rect base(10, 20, 30, 40);
    // A rectangle that only changes size is a different draw.
    EXPECT_NE(stdext::hashRect(base), stdext::hashRect(Rect(10, 20, 31, 40)));
    EXPECT_NE(stdext::hashRect(base), stdext::hashRect(Rect(10, 20, 30, 41)));
    EXPECT_NE(stdext::hashRect(base), stdext::hashRect(Rect(11, 20, 30, 40)));
    EXPECT_EQ(stdext::hashRect(base), stdext::hashRect(Rect(10, 20, 30, 40)));
    // Corner mix: ((x*76963 ^ 0x1E8537) * 54059) ^ y*76963 in 32-bit products, sign-extended.
    EXPECT_EQ(stdext::hashCorner(1, 2), ((76963ull ^ 0x1E8537ull) * 54059ull) ^ 153926ull);
    EXPECT_EQ(stdext::hashCorner(-1, 0), (uint64_t(int64_t(-76963)) ^ 0x1E8537ull) * 54059ull);
    EXPECT_EQ(stdext::hashPoint(Point(2, 3)), uint64_t(2 * 15 + 3 + 1575));
    EXPECT_EQ(stdext::hashPoint(Point(-200, 0)), uint64_t(int64_t(-3000 + 1575)));
}

TEST(Matrix3Test, HashIdentityAndProducts)
{
    const Matrix3 identity;
    EXPECT_TRUE(identity.isIdentity());
    EXPECT_EQ(identity, Matrix3::identity());
    uint64_t expected = 0;
    for (float v : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f})
        expected = stdext::hashCombine(expected, stdext::hashValue(v));
    EXPECT_EQ(identity.hash(), expected);
    EXPECT_EQ(Matrix3(1, -0.0f, 0, 0, 1, 0, 0, 0, 1), identity); // -0 hashes as +0

    const Matrix3 translate(1, 0, 0, 0, 1, 0, 5, 7, 1);
    float x, y;
    translate.map(0, 0, x, y);
    EXPECT_FLOAT_EQ(x, 5);
    EXPECT_FLOAT_EQ(y, 7);
    // In a * b the transform a acts first: scale then translate.
    const Matrix3 scale(2, 0, 0, 0, 2, 0, 0, 0, 1);
    (scale * translate).map(1, 1, x, y);
    EXPECT_FLOAT_EQ(x, 7);
    EXPECT_FLOAT_EQ(y, 9);
    (translate * scale).map(1, 1, x, y);
    EXPECT_FLOAT_EQ(x, 12);
    EXPECT_FLOAT_EQ(y, 16);
    EXPECT_NE(scale * translate, translate * scale);
}

TEST(HashControllerTest, PutRefusesOnlyAnImmediateRepeat)
{
    HashController c;
    EXPECT_TRUE(c.put(5));
    EXPECT_TRUE(c.put(7));
    EXPECT_TRUE(c.put(5));
    const uint64_t aba = c.getCurrent();
    EXPECT_EQ(aba, stdext::hashCombine(stdext::hashCombine(stdext::hashCombine(0, 5), 7), 5));

    HashController d;
    EXPECT_TRUE(d.put(5));
    EXPECT_FALSE(d.put(5));
    EXPECT_EQ(d.getCurrent(), stdext::hashCombine(0, 5));

    // reset moves this fill's hash to previous; an identical fill is not changed.
    d.reset();
    EXPECT_EQ(d.getPrevious(), stdext::hashCombine(0, 5));
    EXPECT_TRUE(d.put(5)); // last was cleared by reset
    EXPECT_FALSE(d.changed());
    d.reset();
    d.put(6);
    EXPECT_TRUE(d.changed());

    // A repaint request waits until it is consumed, once.
    d.requestRepaint();
    d.reset();
    EXPECT_TRUE(d.repaintPending());
    EXPECT_TRUE(d.takeRepaint());
    EXPECT_FALSE(d.takeRepaint());
}

} // namespace
