/*
 * Checks how an HTTP exchange is written for the log, with secrets replaced by *** and the rest
 * left readable. The tests go from the parts to the whole: which header names and JSON member
 * names count as sensitive, what a body becomes once such members are masked, and the block of
 * lines built from a request and its response. A body that is not opened as JSON is replaced by
 * its byte count, so none of its content reaches the log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <httplib.h>

#include "support/json_nesting.h"
#include "util/jsondepth.h"
#include "web/client/httplog.h"

namespace {

// The two checks match differently, both ignoring case. A header must match as a whole name, so
// "X-Authorization" and "authorization2" are not masked, while a member name matches on a part of
// it, so "userPassword" and "sessionId" are. That is why "Authorization" is true for headers and
// false for members.
TEST(HttpLog, NameTests)
{
    struct Case
    {
        std::string name;
        bool header;
        bool key;
    };
    const std::vector<Case> cases = {
        {"Authorization", true, false},
        {"PROXY-AUTHORIZATION", true, false},
        {"Cookie", true, true},
        {"Set-Cookie", true, true},
        {"x-auth-token", true, true},
        {"X-Authorization", false, false},
        {"authorization2", false, false},
        {"X-Api-Key", false, false},
        {"userPassword", false, true},
        {"ACCESS_TOKEN", false, true},
        {"sessionId", false, true},
        {"email", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSensitiveHeaderName(c.name), c.header);
        EXPECT_EQ(isSensitiveLogKey(c.name), c.key);
    }
}

TEST(HttpLog, BodiesHideEverySensitiveMemberWhole)
{
    // 6 + 2987 + 7 bytes make the 3000 that the expected text below names.
    const std::string html = "<html>" + std::string(2987, 'x') + "</html>";
    ASSERT_EQ(html.size(), 3000u);
    // Pairs of a body and its logged text. An empty body stays empty rather than becoming a count
    // of 0 bytes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        // A login request: the credentials go, the rest stays, members sorted.
        {R"({"type":"login","stayloggedin":true,"password":"pw","email":"e","authenticatorToken":5,"token":"t"})",
         R"({"authenticatorToken":"***","email":"e","password":"***","stayloggedin":true,"token":"***","type":"login"})"},
        {R"({"SESSION":{"id":1},"cookie":"c","x":[1,2]})", R"({"SESSION":"***","cookie":"***","x":[1,2]})"},
        // A login reply: the session goes whatever its length; characters and worlds stay.
        {R"({"sessionkey":"0123456789abcdefghij","playdata":{"worlds":[{"name":"W"}],"characters":[]}})",
         R"({"playdata":{"characters":[],"worlds":[{"name":"W"}]},"sessionkey":"***"})"},
        {R"({"password":"pw"})", R"({"password":"***"})"},
        {R"([{"a_token":"x"}])", R"([{"a_token":"***"}])"},
        {R"({"a":{"b":[{"refreshToken":{"x":1}}]},"accessTokenList":["a","b"]})",
         R"({"a":{"b":[{"refreshToken":"***"}]},"accessTokenList":"***"})"},
        {R"({"name":"é"})", R"({"name":"é"})"},
        // Not JSON (HTML, comments, broken UTF-8): its length only.
        {html, "[unparsed-body] 3000 bytes"},
        {R"(/* c */ {"password":"pw"})", "[unparsed-body] 25 bytes"},
        {"{\"password\":\"\xff\"}", "[unparsed-body] 16 bytes"},
    };
    for (const auto& [body, logged] : cases) {
        SCOPED_TRACE(body.substr(0, 80));
        EXPECT_EQ(redactBodyForLog(body), logged);
    }
}

// Masking and writing back recurse once per level: a body nested past the bound is shown by its
// length, as any body that is not JSON.
TEST(HttpLog, BodiesNestedPastTheBoundAreNotOpened)
{
    const size_t limit = stdext::kMaxJsonDepth;
    // The outer object is one level, so limit - 1 arrays inside it reach the bound exactly and the
    // body is still masked.
    const std::string atLimit = R"({"token":1,"a":)" + jsontest::nestedArrays(limit - 1) + "}";
    EXPECT_EQ(redactBodyForLog(atLimit), R"({"a":)" + jsontest::nestedArrays(limit - 1) + R"(,"token":"***"})");
    // The first body is one level too deep; the other two would exhaust the stack if anything
    // recursed through them.
    for (const std::string& body : {R"({"token":1,"a":)" + jsontest::nestedArrays(limit) + "}",
                                    jsontest::nestedObjects(100000), jsontest::nestedArrays(100000)}) {
        SCOPED_TRACE(body.substr(0, 40));
        EXPECT_EQ(redactBodyForLog(body), "[unparsed-body] " + std::to_string(body.size()) + " bytes");
    }
}

TEST(HttpLog, ExchangeBlockLayout)
{
    httplib::Request request;
    request.method = "POST";
    request.path = "/login";
    request.body = R"({"email":"e","password":"pw"})";
    request.headers = {{"Authorization", "Bearer abc"}, {"X-Api-Key", "k1"}};
    httplib::Response response;
    response.version = "HTTP/1.1";
    response.status = 302;
    response.reason = "Found";
    response.location = "/elsewhere";
    response.body = "<p>moved</p>";
    response.headers = {{"Set-Cookie", "sid=1"}, {"Location", "/elsewhere"}};

    // Bodies and headers pass through the same masking as above; "<p>moved</p>" is not JSON and
    // shows as its 12 bytes. Headers come out sorted by name, so Location precedes Set-Cookie
    // though it was added after it. The response's location has a line of its own before the
    // headers.
    const std::vector<std::string> expected = {
        "======= HTTP LOG =======",
        "-- REQUEST --",
        "POST",
        "/login",
        R"({"email":"e","password":"***"})",
        "Authorization\t***",
        "X-Api-Key\tk1",
        "-- RESPONSE --",
        "HTTP/1.1",
        "302",
        "Found",
        "[unparsed-body] 12 bytes",
        "/elsewhere",
        "Location\t/elsewhere",
        "Set-Cookie\t***",
        "=========",
    };
    // Comparing whole vectors also catches an extra, missing or reordered line.
    EXPECT_EQ(httpExchangeLogLines(request, response), expected);
}

} // namespace
