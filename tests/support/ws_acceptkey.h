#pragma once

// The Sec-WebSocket-Accept value a server answers a client's key with: base64 of the SHA-1 of
// the key and the protocol's GUID. For the test servers that write the upgrade answer by hand;
// "" when the digest cannot be made.

#include <string>

#include <openssl/evp.h>

namespace wstest {

inline std::string acceptKeyOf(const std::string& key)
{
    const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr) != 1)
        return {};
    unsigned char encoded[64];
    const int size = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    return std::string(reinterpret_cast<const char*>(encoded), static_cast<size_t>(size));
}

} // namespace wstest
