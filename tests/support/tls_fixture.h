#pragma once

// Throwaway certificates for TLS tests, made afresh by OpenSSL in a directory of the test: a test
// CA, a server certificate it signed for "localhost" and 127.0.0.1, one it signed for another
// name, and a self-signed "localhost" certificate no one trusts. PEM files.

#include <filesystem>

struct TlsFixture
{
    explicit TlsFixture(const std::filesystem::path& dir);

    std::filesystem::path caFile;     // name it in SSL_CERT_FILE to trust the test CA
    std::filesystem::path serverCert; // localhost, 127.0.0.1; signed by the test CA
    std::filesystem::path serverKey;
    std::filesystem::path wrongNameCert; // "wrong.invalid"; signed by the test CA
    std::filesystem::path wrongNameKey;
    std::filesystem::path untrustedCert; // localhost, 127.0.0.1; self-signed
    std::filesystem::path untrustedKey;
};
