#include "util/path.h"

#include "util/exception.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cerrno>
#include <system_error>

namespace stdext {

std::string resolve_path(std::string_view file, std::string_view source)
{
    if (!file.empty() && file.front() == '/')
        return std::string(file);
    const size_t slash = source.rfind('/');
    if (slash == std::string_view::npos)
        throw string_error("Invalid source path '" + std::string(source) + "' for file '" + std::string(file) + "'");
    std::string result;
    result.reserve(slash + 1 + file.size());
    result.append(source.substr(0, slash + 1));
    result.append(file);
    return result;
}

// A hand-written matcher for the whole-text pattern
//   (([httpsw]{2,5})://)?([^/ :]+)(:(\d+))?(/(.+)?)     (case-insensitive)
// Linear in the input and free of the recursion a regex engine would go into on long URLs.
// The pattern has no ambiguity worth backtracking over: the host cannot hold ':', so a text
// whose scheme part does not fit cannot match without a scheme either.
UrlParts parse_url(std::string_view url)
{
    const auto isSchemeLetter = [](char c) {
        switch (c) {
            case 'h':
            case 't':
            case 'p':
            case 's':
            case 'w':
            case 'H':
            case 'T':
            case 'P':
            case 'S':
            case 'W': return true;
            default: return false;
        }
    };

    std::string_view scheme;
    size_t pos = 0;
    if (const size_t sep = url.find("://"); sep != std::string_view::npos && sep >= 2 && sep <= 5) {
        bool letters = true;
        for (size_t i = 0; i < sep; ++i)
            letters = letters && isSchemeLetter(url[i]);
        if (letters) {
            scheme = url.substr(0, sep);
            pos = sep + 3;
        }
    }

    const size_t hostBegin = pos;
    while (pos < url.size() && url[pos] != '/' && url[pos] != ' ' && url[pos] != ':')
        ++pos;
    if (pos == hostBegin || pos == url.size())
        return {};
    const std::string_view host = url.substr(hostBegin, pos - hostBegin);

    std::string_view port;
    if (url[pos] == ':') {
        const size_t portBegin = ++pos;
        while (pos < url.size() && url[pos] >= '0' && url[pos] <= '9')
            ++pos;
        if (pos == portBegin || pos == url.size())
            return {};
        port = url.substr(portBegin, pos - portBegin);
    }
    if (url[pos] != '/')
        return {};
    const std::string_view path = url.substr(pos);
    // "." of the pattern matches no line terminator.
    if (path.find_first_of("\r\n") != std::string_view::npos)
        return {};

    UrlParts parts;
    parts.protocol = scheme.empty() ? "http" : std::string(scheme);
    parts.host = std::string(host);
    if (!port.empty())
        parts.port = std::string(port);
    else
        parts.port = (parts.protocol == "https" || parts.protocol == "wss") ? "443" : "80";
    parts.path = std::string(path);
    return parts;
}

std::string ip_to_string(uint32_t address)
{
    in_addr addr{};
    addr.s_addr = address;
    char buffer[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &addr, buffer, sizeof(buffer))) {
        const int code = errno != 0 ? errno : EINVAL;
        throw std::system_error(code, std::system_category(), "ip_to_string");
    }
    return buffer;
}

uint32_t string_to_ip(std::string_view text)
{
    const std::string copy(text);
    in_addr addr{};
    const int result = inet_pton(AF_INET, copy.c_str(), &addr);
    if (result != 1) {
        const int code = result < 0 && errno != 0 ? errno : EINVAL;
        throw std::system_error(code, std::system_category(), "string_to_ip");
    }
    return addr.s_addr;
}

std::vector<uint32_t> list_subnet_addresses(uint32_t address, int32_t prefix)
{
    const uint32_t bits = uint32_t(prefix) & 0xff;
    if (bits >= 32)
        return {address};
    // A wider subnet would enumerate up to the whole address space (4 G entries, 16 GiB) and
    // exhaust memory; scripts get an error instead.
    if (bits < 16)
        throw exception("Subnet prefix {} is too wide: at most 65536 addresses can be listed (prefix 16 or more)",
                        prefix);
    const uint32_t hostMask = 0xffffffffu >> bits;
    const uint32_t network = ntohl(address) & ~hostMask;
    std::vector<uint32_t> addresses;
    addresses.reserve(size_t(hostMask) + 1);
    for (uint32_t i = 0;; ++i) {
        const uint32_t candidate = network | i;
        const uint32_t last = candidate & 0xff;
        if (last != 0 && last != 255)
            addresses.push_back(htonl(candidate));
        if (i == hostMask)
            break;
    }
    return addresses;
}

} // namespace stdext
