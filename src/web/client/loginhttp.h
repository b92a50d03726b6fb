#pragma once

// LoginHttp: the JSON login of the enter-game screen. One "httpLogin" sends the e-mail, password
// and optional token to the account service (HTTPS unless the caller asks for plain HTTP) and
// answers with exactly one call of "loginSuccess"(id, session, worlds, characters) or
// "loginFailed"(id, message, code) of the Lua table "EnterGame"; the session, worlds and
// characters arrive as compact JSON texts. A reply over 4 MiB (refused as it arrives), with a
// status line or headers past g_http's bounds, or nested deeper than stdext::kMaxJsonDepth fails
// the login unread.
// Threads: httpLogin and both events on the logic (Lua) thread; the exchange on the worker pool.
//
// Ownership: the exchange task holds the object and hands its reference on to the event it
// posts, so the object dies on the logic thread even when Lua dropped it meanwhile. The texts
// below are written only by the exchange task; the events carry copies. A second httpLogin on a
// busy object waits until the first one's event has run: one event per call, in call order.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "lua/luaobject.h"

class LoginHttp;
using LoginHttpPtr = std::shared_ptr<LoginHttp>;

class LoginHttp : public LuaObject
{
public:
    // What one exchange brought back.
    struct HttpResponse
    {
        bool received = false; // a status line arrived
        int status = -1;
        std::string reason;
        std::string body;
    };

    // The outcome raised to Lua.
    struct Outcome
    {
        bool success = false;
        std::string session, worlds, characters; // success
        std::string message;                     // failure
        int code = 0;
    };

    LoginHttp() = default;
    ~LoginHttp() override;

    // `plainHttp` false (or missing in Lua) means HTTPS.
    void httpLogin(const std::string& host, const std::string& path, uint16_t port, const std::string& email,
                   const std::string& password, int requestId, bool plainHttp, const std::string& token);

    // Judges a 200 reply: true when it carries the login data, which is then stored; otherwise
    // errorMessage says why.
    bool parseJsonResponse(const std::string& body);
    // The message and code of a login that did not succeed, from errorMessage and the reply.
    std::pair<std::string, int> failureOf(const HttpResponse& response) const;

    // The request body in compact JSON ("authenticatorToken" over HTTPS only, "token" when a
    // token is given); nothing when a text is not valid UTF-8.
    static std::optional<std::string> requestBody(const std::string& email, const std::string& password,
                                                  const std::string& token, bool https);

    // Termination: ends every running exchange at once (a connect, TLS handshake or read in
    // progress included) and fails every later one without sending, so nobody waits on a login.
    static void interruptAll();

    const std::string& getSessionJson() const { return sessionJson; }
    const std::string& getWorldsJson() const { return worldsJson; }
    const std::string& getCharactersJson() const { return charactersJson; }
    const std::string& getErrorMessage() const { return errorMessage; }

private:
    struct Login
    {
        std::string host, path;
        uint16_t port = 0;
        std::string email, password;
        int requestId = 0;
        bool plainHttp = false;
        std::string token;
    };

    void start(Login login);
    static void runTask(LoginHttpPtr self, const Login& login);
    Outcome perform(const Login& login);
    void finish(int requestId, const Outcome& outcome);

    HttpResponse loginHttpJson(const Login& login, const std::string& body);
    HttpResponse loginHttpsJson(const Login& login, const std::string& body);
    HttpResponse exchange(const Login& login, const std::string& body, bool https);

    // Written by the exchange task only.
    std::string charactersJson;
    std::string worldsJson;
    std::string sessionJson;
    std::string errorMessage;

    // Logic thread only.
    bool m_busy = false;
    std::deque<Login> m_waiting;
};
