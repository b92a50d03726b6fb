// The list of game features as the documentation's feature list reads it: each row a number, a
// name and a line of text, in number order.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/values/gamefeatures.h"

TEST(GameFeatureRows, EachFeatureIsOneRowInNumberOrderWithOneLineOfText)
{
    const auto rows = Lmr::gameFeatureRows();
    ASSERT_FALSE(rows.empty());
    std::set<std::string> names;
    int previous = -1;
    for (const Lmr::GameFeatureRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_GT(int(row.feature), previous);
        EXPECT_LT(int(row.feature), int(Lmr::GameFeatureCount));
        previous = row.feature;
        EXPECT_TRUE(names.insert(row.name).second);
        EXPECT_EQ(std::string(row.name).rfind("Feature", 0), 0u);
        const std::string text = row.switches;
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find('\n'), std::string::npos);
        EXPECT_NE(text.front(), ' ');
        EXPECT_NE(text.back(), ' ');
    }
    // The rows name the enumerators the code tests.
    const auto named = [&](Lmr::GameFeature feature) {
        for (const Lmr::GameFeatureRow& row : rows)
            if (row.feature == feature)
                return std::string(row.name);
        return std::string();
    };
    EXPECT_EQ(named(Lmr::FeatureLoginChallenge), "FeatureLoginChallenge");
    EXPECT_EQ(named(Lmr::FeatureOutfitMount), "FeatureOutfitMount");
    EXPECT_EQ(named(Lmr::GameFeature(0)), "");
}
