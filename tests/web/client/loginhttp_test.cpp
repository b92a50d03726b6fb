/*
 * Checks the login exchange as text, without a network: the JSON body built from the credentials,
 * and what is made of a reply. A reply first goes to parseJsonResponse, which on acceptance leaves
 * the session, worlds and characters as JSON texts for the getters. After a refusal, failureOf
 * turns the response into a message and a code. The nesting tests hold both steps to the same
 * depth bound.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/json_nesting.h"
#include "util/jsondepth.h"
#include "web/client/loginhttp.h"

namespace {

// The token goes out under "token" with or without https, and a second time under
// "authenticatorToken" when https is set; an empty token adds neither member. Members come out
// sorted by name, and quotes and backslashes are escaped.
TEST(LoginHttp, RequestBodies)
{
    struct Case
    {
        std::string email, password, token;
        bool https;
        // Empty when a text is not valid UTF-8, which JSON cannot carry: the cases are a stray
        // byte, a sequence cut short and an encoded surrogate, one in each of the three texts.
        std::optional<std::string> body;
    };
    const std::vector<Case> cases = {
        {"e", "p", "", true, R"({"email":"e","password":"p","stayloggedin":true,"type":"login"})"},
        {"e", "p", "", false, R"({"email":"e","password":"p","stayloggedin":true,"type":"login"})"},
        {"e", "p", "T", true,
         R"({"authenticatorToken":"T","email":"e","password":"p","stayloggedin":true,"token":"T","type":"login"})"},
        {"e", "p", "T", false, R"({"email":"e","password":"p","stayloggedin":true,"token":"T","type":"login"})"},
        {"é\"\\", "p", "", true,
         "{\"email\":\"é\\\"\\\\\",\"password\":\"p\",\"stayloggedin\":true,\"type\":\"login\"}"},
        {"\xff", "p", "", true, std::nullopt},
        {"e", "p\xc3", "", false, std::nullopt},
        {"e", "p", "\xed\xa0\x80", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email + " " + c.password + " " + c.token);
        EXPECT_EQ(LoginHttp::requestBody(c.email, c.password, c.token, c.https), c.body);
    }
}

// What a 200 reply leaves: accepted with its three texts, or refused with the message and code
// that Lua is told.
TEST(LoginHttp, RepliesWithStatus200)
{
    struct Case
    {
        std::string body;
        bool accepted;
        std::string session, worlds, characters; // accepted
        std::string message;                     // refused
        // The reply's "errorCode" if it can be read as an int, otherwise the HTTP status, hence
        // the many 200s.
        int code;
    };
    // An "errorCode" of 0 counts as no error, and any other readable one refuses the reply even
    // when session and playdata are there. true reads as 1 and -7.9 is cut to -7. Strings and
    // numbers outside int are refused: 4294967296 is 2^32 and would wrap to 0, that is, to
    // success. Without an "errorMessage" the text is the one about the authenticator token; with
    // one that is not a string the message changes but the code stays. Session, worlds and
    // characters may be of any JSON type, as long as they are present.
    const std::vector<Case> cases = {
        {R"({"session":{"b":1,"a":"é"},"playdata":{"worlds":[],"characters":[]}})", true, R"({"a":"é","b":1})", "[]",
         "[]", "", 0},
        {R"({"errorCode":0,"session":"s","playdata":{"characters":[{"n":"x"}],"worlds":{"z":1,"a":2},"x":1}})", true,
         R"("s")", R"({"a":2,"z":1})", R"([{"n":"x"}])", "", 0},
        {R"({"errorCode":3,"errorMessage":"Bad"})", false, "", "", "", "Bad", 3},
        {R"({"errorCode":true})", false, "", "", "", "Authenticator token required.", 1},
        {R"({"errorCode":-7.9,"session":1,"playdata":{"characters":1,"worlds":1}})", false, "", "", "",
         "Authenticator token required.", -7},
        {R"({"errorCode":"3"})", false, "", "", "", "Invalid response received from server (expected JSON).", 200},
        {R"({"errorCode":1e300})", false, "", "", "", "Invalid response received from server (expected JSON).", 200},
        {R"({"errorCode":4294967296})", false, "", "", "", "Invalid response received from server (expected JSON).",
         200},
        {R"({"errorCode":-2147483649})", false, "", "", "", "Invalid response received from server (expected JSON).",
         200},
        {R"({"errorCode":2147483647})", false, "", "", "", "Authenticator token required.", 2147483647},
        {R"({"errorCode":1,"errorMessage":5})", false, "", "", "",
         "Invalid response received from server (expected JSON).", 1},
        {"<html>busy</html>", false, "", "", "", "Invalid response received from server (expected JSON).", 200},
        {"[]", false, "", "", "", "Missing session or playdata.", 200},
        {"{}", false, "", "", "", "Missing session or playdata.", 200},
        {R"({"session":1,"playdata":[]})", false, "", "", "", "Missing characters or worlds.", 200},
        {R"({"errorCode":0,"session":1,"playdata":{"worlds":[]}})", false, "", "", "", "Missing characters or worlds.",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const auto login = std::make_shared<LoginHttp>();
        // ASSERT, because the branches below make sense only if the outcome is the expected one; a
        // mismatch ends the whole test.
        ASSERT_EQ(login->parseJsonResponse(c.body), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(login->getSessionJson(), c.session);
            EXPECT_EQ(login->getWorldsJson(), c.worlds);
            EXPECT_EQ(login->getCharactersJson(), c.characters);
            continue;
        }
        EXPECT_EQ(login->getSessionJson(), "");
        // The same object gets the body again inside the full response, since failureOf needs the
        // status as well.
        const LoginHttp::HttpResponse response{true, 200, "OK", c.body};
        EXPECT_EQ(login->failureOf(response), std::make_pair(c.message, c.code));
    }
}

// The three texts change together or not at all, so a session can never be paired with the worlds
// of another reply.
TEST(LoginHttp, AcceptedTextsStayUntilTheNextAcceptedReply)
{
    const auto login = std::make_shared<LoginHttp>();
    ASSERT_TRUE(login->parseJsonResponse(R"({"session":1,"playdata":{"characters":2,"worlds":3}})"));
    // This reply lacks "worlds"; its session and characters, both 9, must not replace the 1 and 2
    // already held.
    EXPECT_FALSE(login->parseJsonResponse(R"({"session":9,"playdata":{"characters":9}})"));
    EXPECT_EQ(login->getSessionJson(), "1");
    EXPECT_EQ(login->getCharactersJson(), "2");
    EXPECT_EQ(login->getWorldsJson(), "3");
    // Nothing received and no message left by the exchange.
    EXPECT_EQ(std::make_shared<LoginHttp>()->failureOf({}),
              std::make_pair(std::string("Failed to connect to login server."), -1));
}

// A reply nested past the bound is refused before it is parsed: writing its texts back (and the
// failure's second reading) would recurse once per level and overflow the stack.
TEST(LoginHttp, RepliesNestedPastTheBoundAreRefusedUnread)
{
    const size_t limit = stdext::kMaxJsonDepth;
    const std::string tooDeep = "Invalid response received from server (JSON nested deeper than 512 levels).";
    // The reply's own object is the first level.
    const auto withSession = [](const std::string& session) {
        return R"({"session":)" + session + R"(,"playdata":{"worlds":[],"characters":[]}})";
    };
    // The characters sit inside playdata, one level further down than the session, so n nested
    // arrays here reach level n + 2.
    const auto withCharacters = [](const std::string& characters) {
        return R"({"session":1,"playdata":{"worlds":[],"characters":)" + characters + "}}";
    };
    struct Case
    {
        // Shown in the trace in place of the body, which can be hundreds of kilobytes long.
        std::string name, body;
        bool accepted;
    };
    // With the bound at 512, a session of 511 levels makes a reply of exactly 512 and is accepted,
    // while one of 512 makes 513 and is refused. The last case puts a readable error code beside
    // the deep member, to show that the depth check comes first.
    const std::vector<Case> cases = {
        {"session arrays at the bound", withSession(jsontest::nestedArrays(limit - 1)), true},
        {"session objects at the bound", withSession(jsontest::nestedObjects(limit - 1)), true},
        {"session arrays past it", withSession(jsontest::nestedArrays(limit)), false},
        {"session objects 100,000 deep", withSession(jsontest::nestedObjects(100000)), false},
        {"characters arrays 100,000 deep", withCharacters(jsontest::nestedArrays(100000)), false},
        {"an error code beside a member past it", R"({"errorCode":7,"x":)" + jsontest::nestedArrays(limit) + "}",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto login = std::make_shared<LoginHttp>();
        ASSERT_EQ(login->parseJsonResponse(c.body), c.accepted);
        if (c.accepted) {
            // Wrapping the returned text again must give the original reply byte for byte, so
            // nothing was lost at the deepest level allowed.
            EXPECT_EQ(withSession(login->getSessionJson()), c.body);
            continue;
        }
        EXPECT_EQ(login->getSessionJson(), "");
        // The body's "errorCode" is not read either: the code is the status.
        EXPECT_EQ(login->failureOf({true, 200, "OK", c.body}), std::make_pair(tooDeep, 200));
        // With a status other than 200 the message is made from the status and its reason, and the
        // depth of the body plays no part.
        EXPECT_EQ(std::make_shared<LoginHttp>()->failureOf({true, 500, "Busy", c.body}),
                  std::make_pair(std::string("HTTP 500 - Busy"), 500));
    }
}

} // namespace
