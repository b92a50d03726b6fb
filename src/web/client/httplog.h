#pragma once

// The HTTP traffic log of the web login: every exchange of a login client is written as a block
// of debug lines, with credentials replaced by "***" before anything is formatted.
// Threads: any; the functions keep no state (the login client calls them on its pool thread).
//
// What is hidden: the values of the headers named exactly "authorization",
// "proxy-authorization", "cookie", "set-cookie" or "x-auth-token" (any case), and, in request
// and response bodies alike, the value of every JSON member whose name contains "password",
// "token", "session" or "cookie" (any case, any depth, whatever the value). A body that is not
// JSON is shown by its length only: it may hold anything.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

bool isSensitiveHeaderName(std::string_view name);
bool isSensitiveLogKey(std::string_view name);

// Replaces the value of every sensitive member by "***", at any depth.
void redactJsonForLog(nlohmann::json& value);
// The body as the log shows it: empty for an empty body; the redacted JSON in compact form
// (members sorted by name); "[unparsed-body] N bytes" for anything else, JSON nested deeper
// than stdext::kMaxJsonDepth included.
std::string redactBodyForLog(const std::string& body);

// The lines of one exchange's block, in order: the banner, the request (method, path, body,
// headers), the response (version, status, reason, body, location, headers), the closing line.
std::vector<std::string> httpExchangeLogLines(const httplib::Request& request, const httplib::Response& response);
// Writes the block at debug level; nothing is built when the log drops debug lines.
void logHttpExchange(const httplib::Request& request, const httplib::Response& response);
