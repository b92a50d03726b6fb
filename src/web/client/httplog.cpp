#include "web/client/httplog.h"

#include <array>

#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "core/logging/logger.h"
#include "util/jsondepth.h"
#include "util/string.h"

bool isSensitiveHeaderName(std::string_view name)
{
    static constexpr std::array<std::string_view, 5> kNames = {"authorization", "proxy-authorization", "cookie",
                                                               "set-cookie", "x-auth-token"};
    const std::string folded = stdext::lowercase_copy(name);
    for (const std::string_view sensitive : kNames) {
        if (folded == sensitive)
            return true;
    }
    return false;
}

bool isSensitiveLogKey(std::string_view name)
{
    static constexpr std::array<std::string_view, 4> kWords = {"password", "token", "session", "cookie"};
    const std::string folded = stdext::lowercase_copy(name);
    for (const std::string_view word : kWords) {
        if (folded.find(word) != std::string::npos)
            return true;
    }
    return false;
}

void redactJsonForLog(nlohmann::json& value)
{
    if (value.is_object()) {
        for (auto member = value.begin(); member != value.end(); ++member) {
            if (isSensitiveLogKey(member.key()))
                *member = "***";
            else
                redactJsonForLog(*member);
        }
    } else if (value.is_array()) {
        for (auto& element : value)
            redactJsonForLog(element);
    }
}

std::string redactBodyForLog(const std::string& body)
{
    if (body.empty())
        return {};
    try {
        // Masking and writing back recurse once per level: a body nested deeper is not opened.
        stdext::require_json_depth(body);
        nlohmann::json value = nlohmann::json::parse(body);
        redactJsonForLog(value);
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const std::exception&) {
        return fmt::format("[unparsed-body] {} bytes", body.size());
    }
}

std::vector<std::string> httpExchangeLogLines(const httplib::Request& request, const httplib::Response& response)
{
    const auto headerLine = [](const std::string& name, const std::string& value) {
        return fmt::format("{}\t{}", name, isSensitiveHeaderName(name) ? std::string("***") : value);
    };
    std::vector<std::string> lines;
    lines.reserve(12 + request.headers.size() + response.headers.size());
    lines.emplace_back("======= HTTP LOG =======");
    lines.emplace_back("-- REQUEST --");
    lines.push_back(request.method);
    lines.push_back(request.path);
    lines.push_back(redactBodyForLog(request.body));
    for (const auto& [name, value] : request.headers)
        lines.push_back(headerLine(name, value));
    lines.emplace_back("-- RESPONSE --");
    lines.push_back(response.version);
    lines.push_back(std::to_string(response.status));
    lines.push_back(response.reason);
    lines.push_back(redactBodyForLog(response.body));
    lines.push_back(response.location);
    for (const auto& [name, value] : response.headers)
        lines.push_back(headerLine(name, value));
    lines.emplace_back("=========");
    return lines;
}

void logHttpExchange(const httplib::Request& request, const httplib::Response& response)
{
    if (!g_logger.isLogged(Fw::LogDebug))
        return;
    for (const std::string& line : httpExchangeLogLines(request, response))
        g_logger.debug(line);
}
