// The command line of the thing-type dump.

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/application/datdump.h"

// A present dump option yields filled options, and the parser edits the vector passed in, so each
// check looks at both the result and what is left in args.
TEST(DatDumpOptions, Parsing)
{
    std::vector<std::string> args{"velmora", "--dump-dat-to-json=1098"};
    auto options = parseDatDumpOptions(args);
    ASSERT_TRUE(options);
    // The version is put into the path as a folder: 1098 gives data/things/1098/Velmora.dat.
    EXPECT_EQ(options->datPath, "data/things/1098/Velmora.dat");
    EXPECT_EQ(options->clientVersion, 1098);
    EXPECT_EQ(options->outputPath, "");
    EXPECT_FALSE(options->compact);
    EXPECT_EQ(args, std::vector<std::string>{"velmora"});

    // A value may also follow its option as a separate word; all five words after the program name
    // are consumed.
    args = {"velmora", "--dump-dat-to-json", "1098", "--dump-dat-output", "out.json", "--dump-dat-compact"};
    options = parseDatDumpOptions(args);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->datPath, "data/things/1098/Velmora.dat");
    EXPECT_EQ(options->outputPath, "out.json");
    EXPECT_TRUE(options->compact);
    EXPECT_EQ(args.size(), 1u);

    args = {"velmora", "--user-dir=/x"};
    // Without the dump option the result is empty and foreign options stay in place.
    EXPECT_FALSE(parseDatDumpOptions(args));
    EXPECT_EQ(args.size(), 2u);
}

TEST(DatDumpOptions, Errors)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"velmora", "--dump-dat-to-json"},
         "--dump-dat-to-json requires an argument (e.g. --dump-dat-to-json=version)"},
        {{"velmora", "--dump-dat-to-json=1098", "--other"}, "unknown datdump argument: --other"},
        {{"velmora", "--dump-dat-to-json=1098", "--dump-dat-output"}, "--dump-dat-output requires an argument"},
    };
    // Plain auto copies each const case, giving the parser a vector it may change.
    for (auto [args, message] : cases) {
        try {
            parseDatDumpOptions(args);
            ADD_FAILURE() << message;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
    std::vector<std::string> bad{"velmora", "--dump-dat-to-json=abc"};
    // std::invalid_argument is not a std::runtime_error, so this case cannot join the table above.
    EXPECT_THROW(parseDatDumpOptions(bad), std::invalid_argument);
}
