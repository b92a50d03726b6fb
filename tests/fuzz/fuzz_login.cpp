// Reads arbitrary bytes as a login reply and as a body for the HTTP traffic log. Besides not
// crashing: an accepted reply leaves three texts that are JSON again; a refused one a message
// for Lua; and the logged form of a JSON body has every sensitive member hidden whole.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/logging/logger.h"
#include "web/client/httplog.h"
#include "web/client/loginhttp.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void checkHidden(const nlohmann::json& value)
{
    if (value.is_object()) {
        for (auto member = value.begin(); member != value.end(); ++member) {
            if (isSensitiveLogKey(member.key())) {
                if (*member != "***")
                    fail("a sensitive member reached the log");
            } else {
                checkHidden(*member);
            }
        }
    } else if (value.is_array()) {
        for (const auto& element : value)
            checkHidden(element);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_logger.setLevel(Fw::LogFatal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto login = std::make_shared<LoginHttp>();
    if (login->parseJsonResponse(input)) {
        for (const std::string* text : {&login->getSessionJson(), &login->getWorldsJson(), &login->getCharactersJson()})
            if (!nlohmann::json::accept(*text))
                fail("a stored text is not JSON");
    } else {
        for (const int status : {200, 401}) {
            const auto [message, code] = login->failureOf({true, status, "Reason", input});
            if (message.empty())
                fail("a failure without a message");
            (void)code;
        }
    }

    const std::string logged = redactBodyForLog(input);
    if (input.empty() != logged.empty())
        fail("an empty body logged as something, or a body logged as nothing");
    if (!logged.empty() && logged.rfind("[unparsed-body] ", 0) != 0) {
        const auto value = nlohmann::json::parse(logged, nullptr, false);
        if (value.is_discarded())
            fail("a logged body is not JSON");
        checkHidden(value);
    }
    return 0;
}
