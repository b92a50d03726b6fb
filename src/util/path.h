#pragma once

// Names of places: virtual-file-system paths ("/" separated), URLs and IPv4 addresses.
// IPv4 addresses are 32-bit values in network byte order as they lie in memory: the first
// number of the dotted text is the lowest-addressed byte. All functions are re-entrant.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stdext {

struct UrlParts
{
    std::string protocol; // scheme before "://", "http" when there is none
    std::string host;
    std::string port; // the digits given, else "443" for "https"/"wss", else "80"
    std::string path; // from the first "/" after host and port, "/" included
};

// A file path written inside the document at `source`: absolute paths stay, relative ones are
// appended to the source's directory (up to and including its last "/"). Throws
// stdext::string_error when the path is relative and the source has no "/".
std::string resolve_path(std::string_view file, std::string_view source);

// Splits "[scheme://]host[:port]/[path]"; the scheme is 2 to 5 of the letters h t p s w (any
// case). A text of another shape gives four empty fields.
UrlParts parse_url(std::string_view url);

// Dotted-decimal text of an address; throws std::system_error on failure.
std::string ip_to_string(uint32_t address);

// Address of a dotted-decimal text; throws std::system_error when it is no IPv4 address.
uint32_t string_to_ip(std::string_view text);

// Every address of the subnet of `address` with `prefix` leading network bits, in increasing
// order, leaving out those whose last number is 0 or 255. A prefix whose low 8 bits are 32 or
// more gives the address alone. Throws stdext::exception for a prefix below 16, which would
// list more than 65,536 addresses.
std::vector<uint32_t> list_subnet_addresses(uint32_t address, int32_t prefix);

} // namespace stdext
