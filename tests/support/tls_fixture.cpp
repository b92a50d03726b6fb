#include "support/tls_fixture.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

EVP_PKEY* newKey()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key)
        throw std::runtime_error("key generation failed");
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext)
        throw std::runtime_error("bad extension " + value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Signed by (issuer, issuerKey), or by itself when issuer is null.
X509* makeCert(EVP_PKEY* key, const std::string& commonName, const std::string& altNames, bool isCa, X509* issuer,
               EVP_PKEY* issuerKey, long serial)
{
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                               -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : cert;
    if (isCa) {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
    }
    if (!altNames.empty())
        addExtension(cert, signer, NID_subject_alt_name, altNames);
    addExtension(cert, signer, NID_subject_key_identifier, "hash");
    X509_sign(cert, issuer ? issuerKey : key, EVP_sha256());
    return cert;
}

void writeCert(const std::filesystem::path& path, X509* cert)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    PEM_write_X509(f, cert);
    std::fclose(f);
}

void writeKey(const std::filesystem::path& path, EVP_PKEY* key)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

} // namespace

TlsFixture::TlsFixture(const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir);
    caFile = dir / "ca.pem";
    serverCert = dir / "server.pem";
    serverKey = dir / "server.key";
    wrongNameCert = dir / "wrongname.pem";
    wrongNameKey = dir / "wrongname.key";
    untrustedCert = dir / "untrusted.pem";
    untrustedKey = dir / "untrusted.key";

    EVP_PKEY* caKey = newKey();
    X509* ca = makeCert(caKey, "Velmora Test CA", "", true, nullptr, nullptr, 1);
    writeCert(caFile, ca);

    const struct
    {
        const std::filesystem::path& cert;
        const std::filesystem::path& key;
        const char* name;
        const char* altNames;
        bool selfSigned;
    } leaves[] = {
        {serverCert, serverKey, "localhost", "DNS:localhost,IP:127.0.0.1", false},
        {wrongNameCert, wrongNameKey, "wrong.invalid", "DNS:wrong.invalid", false},
        {untrustedCert, untrustedKey, "localhost", "DNS:localhost,IP:127.0.0.1", true},
    };
    long serial = 2;
    for (const auto& leaf : leaves) {
        EVP_PKEY* key = newKey();
        X509* cert = leaf.selfSigned ? makeCert(key, leaf.name, leaf.altNames, false, nullptr, nullptr, serial++)
                                     : makeCert(key, leaf.name, leaf.altNames, false, ca, caKey, serial++);
        writeCert(leaf.cert, cert);
        writeKey(leaf.key, key);
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    X509_free(ca);
    EVP_PKEY_free(caKey);
}
