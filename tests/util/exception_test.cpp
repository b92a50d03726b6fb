#include "util/exception.h"

#include <gtest/gtest.h>

#include <memory>

TEST(Exception, DerivedTypesAreCaughtAsTheBaseWithTheirText)
{
    try {
        throw stdext::string_error("Invalid hexadecimal input");
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "Invalid hexadecimal input");
    }
    try {
        throw stdext::cast_exception();
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "failed to cast value");
    }
}

TEST(Exception, CopyOwnsItsMessage)
{
    std::unique_ptr<stdext::exception> original(new stdext::exception("first {} second {}", 1, "x"));
    const stdext::exception copy(*original);
    original.reset();
    EXPECT_STREQ(copy.what(), "first 1 second x");
}
