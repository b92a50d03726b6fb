#include "util/path.h"

#include "util/exception.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <system_error>
#include <vector>

TEST(ResolvePath, RelativeToTheSourceDirectory)
{
    struct Case
    {
        std::string file, source, expected;
    };
    const std::vector<Case> cases = {
        {"cursor.png", "/cursors/cursors.luml", "/cursors/cursor.png"},
        {"/images/a.png", "/cursors/cursors.luml", "/images/a.png"},
        {"/images/a.png", "nodir", "/images/a.png"},
        {"", "/cursors/cursors.luml", "/cursors/"},
        {"a.png", "/", "/a.png"},
        {"../b.png", "/x/y.luml", "/x/../b.png"},
        {"c//d.png", "rel/dir/", "rel/dir/c//d.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stdext::resolve_path(c.file, c.source), c.expected);
}

TEST(ResolvePath, SourceWithoutSlashThrows)
{
    struct Case
    {
        std::string file, source, message;
    };
    const std::vector<Case> cases = {
        {"a.png", "style.luml", "Invalid source path 'style.luml' for file 'a.png'"},
        {"a.png", "", "Invalid source path '' for file 'a.png'"},
        {"", "x", "Invalid source path 'x' for file ''"},
    };
    for (const auto& c : cases) {
        try {
            stdext::resolve_path(c.file, c.source);
            ADD_FAILURE() << "no throw for source '" << c.source << "'";
        } catch (const stdext::string_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(ParseUrl, TableOfUrls)
{
    struct Case
    {
        std::string url, protocol, host, port, path;
    };
    const std::vector<Case> cases = {
        {"example", "", "", "", ""},
        {"host/", "http", "host", "80", "/"},
        {"wss://host:8080/x", "wss", "host", "8080", "/x"},
        {"https://host/a", "https", "host", "443", "/a"},
        {"wss://host/", "wss", "host", "443", "/"},
        {"HTTPS://host/a", "HTTPS", "host", "80", "/a"},
        {"ftp://host/a", "", "", "", ""},
        {"http://host", "", "", "", ""},
        {"hp://h/p", "hp", "h", "80", "/p"},
        {"httpsw://h/p", "", "", "", ""}, // six scheme letters
        {"h://h/p", "", "", "", ""},      // one scheme letter
        {"http://host:/a", "", "", "", ""},
        {"http://host:8a/a", "", "", "", ""},
        {"http://ho st/a", "", "", "", ""},
        {"http:///a", "", "", "", ""},
        {"host:99/a/b?c=d#e f", "http", "host", "99", "/a/b?c=d#e f"},
        {"http://host/a\nb", "", "", "", ""},
        {"http://127.0.0.1:7171/login.php", "http", "127.0.0.1", "7171", "/login.php"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        const stdext::UrlParts p = stdext::parse_url(c.url);
        EXPECT_EQ(p.protocol, c.protocol) << c.url;
        EXPECT_EQ(p.host, c.host) << c.url;
        EXPECT_EQ(p.port, c.port) << c.url;
        EXPECT_EQ(p.path, c.path) << c.url;
    }
}

TEST(ParseUrl, LongInputIsParsedWithoutRecursion)
{
    // A regex engine recurses per character here and overflows the stack on texts this long.
    const std::string url = "https://host/" + std::string(4'000'000, 'p');
    const stdext::UrlParts p = stdext::parse_url(url);
    EXPECT_EQ(p.host, "host");
    EXPECT_EQ(p.path.size(), url.size() - 12);
    EXPECT_EQ(stdext::parse_url(std::string(4'000'000, 'h')).host, "");
}

TEST(IpAddress, TextAndNumberInNetworkOrder)
{
    const uint32_t ip = stdext::string_to_ip("10.0.0.1");
    uint8_t raw[4];
    std::memcpy(raw, &ip, 4);
    EXPECT_EQ(raw[0], 10);
    EXPECT_EQ(raw[3], 1);
    EXPECT_EQ(stdext::string_to_ip("255.255.255.255"), 0xFFFFFFFFu);
    for (const std::string text : {"127.0.0.1", "192.168.1.77", "0.0.0.0", "255.255.255.255"})
        EXPECT_EQ(stdext::ip_to_string(stdext::string_to_ip(text)), text);

    for (const std::string text : {"", "1.2.3", "256.0.0.1", "host", "1.2.3.4 ", "::1"}) {
        try {
            stdext::string_to_ip(text);
            ADD_FAILURE() << '"' << text << "\" accepted";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), EINVAL);
        }
    }
}

namespace {

std::vector<std::string> subnet(const std::string& address, int prefix)
{
    std::vector<std::string> out;
    for (uint32_t ip : stdext::list_subnet_addresses(stdext::string_to_ip(address), prefix))
        out.push_back(stdext::ip_to_string(ip));
    return out;
}

} // namespace

TEST(IpAddress, SubnetListing)
{
    auto p24 = subnet("192.168.1.77", 24);
    ASSERT_EQ(p24.size(), 254u);
    EXPECT_EQ(p24.front(), "192.168.1.1");
    EXPECT_EQ(p24.back(), "192.168.1.254");

    EXPECT_EQ(subnet("192.168.1.77", 30),
              (std::vector<std::string>{"192.168.1.76", "192.168.1.77", "192.168.1.78", "192.168.1.79"}));

    auto p23 = subnet("192.168.1.77", 23);
    ASSERT_EQ(p23.size(), 508u);
    EXPECT_EQ(p23[253], "192.168.0.254");
    EXPECT_EQ(p23[254], "192.168.1.1");

    EXPECT_EQ(subnet("10.0.0.0", 32), (std::vector<std::string>{"10.0.0.0"}));
    EXPECT_EQ(subnet("10.0.0.255", 40), (std::vector<std::string>{"10.0.0.255"}));
    EXPECT_EQ(subnet("10.0.0.5", -1), (std::vector<std::string>{"10.0.0.5"})); // low byte 255
    EXPECT_EQ(subnet("10.0.0.0", 31), (std::vector<std::string>{"10.0.0.1"}));
    EXPECT_EQ(subnet("10.0.0.1", 31), (std::vector<std::string>{"10.0.0.1"}));
    EXPECT_EQ(subnet("10.0.0.1", 256 + 31), (std::vector<std::string>{"10.0.0.1"})); // only the low byte counts

    // 65,536 candidates is the widest listing allowed; .0 and .255 of each /24 are left out.
    EXPECT_EQ(subnet("10.1.2.3", 16).size(), 256u * 254u);
}

TEST(IpAddress, TooWideSubnetIsRefused)
{
    for (int prefix : {0, 1, 8, 15, 256}) {
        try {
            stdext::list_subnet_addresses(stdext::string_to_ip("10.0.0.1"), prefix);
            ADD_FAILURE() << "prefix " << prefix << " accepted";
        } catch (const stdext::exception& e) {
            EXPECT_NE(std::string(e.what()).find("too wide"), std::string::npos) << e.what();
        }
    }
}
