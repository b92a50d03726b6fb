// The deprecated RSA key API is kept on purpose: the login block needs raw RSA (no padding)
// with a key assembled piecewise from decimal texts, and the RSA object's rules for
// partially set keys are what scripts rely on.
#define OPENSSL_SUPPRESS_DEPRECATED 1

#include "util/crypt.h"

#include "util/checksum.h"
#include "util/random.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <fmt/format.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

Crypt g_crypt;

namespace {

// Namespace of the key that protects the machine UUID's stored text. Stored texts depend on
// this value: never change it.
constexpr Crypt::Uuid kBuiltinNamespace{0x5e, 0x1a, 0x7c, 0x92, 0x3b, 0x4d, 0x4f, 0x61,
                                        0x9a, 0x0e, 0xd2, 0x37, 0x86, 0xc5, 0x1f, 0xb4};

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> makeBase64Table()
{
    std::array<int8_t, 256> table{};
    table.fill(-1);
    for (int i = 0; i < 64; ++i)
        table[static_cast<uint8_t>(kBase64Alphabet[i])] = static_cast<int8_t>(i);
    return table;
}
constexpr auto kBase64Table = makeBase64Table();

BIGNUM* decimalToBignum(const std::string& text)
{
    BIGNUM* number = nullptr;
    if (BN_dec2bn(&number, text.c_str()) == 0) // no digits: no number
        return nullptr;
    return number;
}

} // namespace

struct Crypt::RsaKey
{
    RSA* rsa = RSA_new();
    ~RsaKey() { RSA_free(rsa); }

    // Puts the key's numbers into a fresh key object before a setter changes them. An RSA object
    // keeps what it works out for its modulus on first use (the Montgomery context, the blinding)
    // and does not drop it when the numbers are replaced: a new key set on a used object went on
    // encrypting with the old modulus, and a second server could not read the login block.
    void renew()
    {
        RSA* fresh = RSA_new();
        if (!fresh)
            return; // out of memory: the old object stays
        const BIGNUM *n = nullptr, *e = nullptr, *d = nullptr, *p = nullptr, *q = nullptr;
        RSA_get0_key(rsa, &n, &e, &d);
        RSA_get0_factors(rsa, &p, &q);
        auto copy = [](const BIGNUM* number) { return number ? BN_dup(number) : nullptr; };
        BIGNUM *cn = copy(n), *ce = copy(e), *cd = copy(d), *cp = copy(p), *cq = copy(q);
        if (RSA_set0_key(fresh, cn, ce, cd) != 1) {
            BN_free(cn);
            BN_free(ce);
            BN_free(cd);
        }
        if (RSA_set0_factors(fresh, cp, cq) != 1) {
            BN_free(cp);
            BN_free(cq);
        }
        RSA_free(rsa);
        rsa = fresh;
    }
};

Crypt::Crypt() : m_rsa(new RsaKey) {}

Crypt::~Crypt() { delete m_rsa; }

std::string Crypt::base64Encode(std::string_view bytes) const
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += kBase64Alphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        const uint32_t v = (in[i] << 16) | (rest == 2 ? in[i + 1] << 8 : 0);
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Crypt::base64Decode(std::string_view text) const
{
    std::string out;
    out.reserve(text.size() / 4 * 3);
    bool padded = false; // a block ended in "=": only a terminator may follow
    for (size_t pos = 0; pos < text.size(); pos += 4) {
        if (text[pos] == '\0') // a zero byte at a block boundary ends the text
            return out;
        if (padded || text.size() - pos < 4)
            return {};
        uint32_t value = 0;
        int symbols = 0;
        int pads = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[pos + k];
            if (c == '=') {
                if (k == 0)
                    return {};
                ++pads;
                continue;
            }
            const int8_t digit = kBase64Table[static_cast<uint8_t>(c)];
            if (digit < 0 || pads > 0) // also rejects a zero byte inside a block
                return {};
            value = (value << 6) | static_cast<uint32_t>(digit);
            ++symbols;
        }
        if (symbols == 1) // one symbol cannot carry a byte
            return {};
        value <<= 6 * pads;
        out += static_cast<char>((value >> 16) & 0xFF);
        if (symbols >= 3)
            out += static_cast<char>((value >> 8) & 0xFF);
        if (symbols == 4)
            out += static_cast<char>(value & 0xFF);
        padded = pads > 0;
    }
    return out;
}

Crypt::Uuid Crypt::uuidV4()
{
    Uuid uuid;
    // The machine UUID identifies an installation, so it comes from the system's secure
    // generator; the thread's Twister is only the fallback when that fails.
    if (RAND_bytes(uuid.data(), static_cast<int>(uuid.size())) != 1) {
        auto& engine = stdext::random_generator();
        for (size_t k = 0; k < 4; ++k) {
            const uint32_t v = engine();
            for (size_t b = 0; b < 4; ++b)
                uuid[4 * k + b] = static_cast<uint8_t>(v >> (8 * b));
        }
    }
    uuid[6] = (uuid[6] & 0x0F) | 0x40;
    uuid[8] = (uuid[8] & 0x3F) | 0x80;
    return uuid;
}

Crypt::Uuid Crypt::uuidV5(const Uuid& ns, std::string_view name)
{
    std::string input(reinterpret_cast<const char*>(ns.data()), ns.size());
    input += name;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    Uuid uuid{};
    if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha1(), nullptr) == 1 && length >= 16)
        std::memcpy(uuid.data(), digest, 16);
    uuid[6] = (uuid[6] & 0x0F) | 0x50;
    uuid[8] = (uuid[8] & 0x3F) | 0x80;
    return uuid;
}

std::string Crypt::uuidToString(const Uuid& uuid)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < uuid.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kHex[uuid[i] >> 4];
        text += kHex[uuid[i] & 15];
    }
    return text;
}

bool Crypt::uuidFromString(std::string_view text, Uuid& out)
{
    if (!text.empty() && text.front() == '{') {
        if (text.size() < 2 || text.back() != '}')
            return false;
        text = text.substr(1, text.size() - 2);
    }
    Uuid uuid{};
    size_t digits = 0;
    for (const char c : text) {
        if (c == '-')
            continue;
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            return false;
        if (digits >= 32)
            return false;
        uuid[digits / 2] = static_cast<uint8_t>(uuid[digits / 2] | (digits % 2 ? v : v << 4));
        ++digits;
    }
    if (digits != 32)
        return false;
    out = uuid;
    return true;
}

std::string Crypt::genUUID() const { return uuidToString(uuidV4()); }

std::string Crypt::getMachineUUID()
{
    if (std::all_of(m_machineUUID.begin(), m_machineUUID.end(), [](uint8_t b) { return b == 0; }))
        m_machineUUID = uuidV4();
    return encrypt(uuidToString(m_machineUUID), false);
}

bool Crypt::setMachineUUID(std::string scrambled)
{
    if (scrambled.empty())
        return false;
    scrambled = decrypt(scrambled, false);
    if (scrambled.size() != 36)
        return false;
    return uuidFromString(scrambled, m_machineUUID);
}

std::string Crypt::getCryptKey(bool useMachineUUID) const
{
    const std::string name = m_keyNameSource ? m_keyNameSource() : std::string();
    const Uuid u = uuidV5(useMachineUUID ? m_machineUUID : kBuiltinNamespace, name);
    std::string key(8, '\0');
    for (size_t j = 0; j < 8; ++j)
        key[j] = static_cast<char>(u[7 - j] ^ u[15 - j]);
    return key;
}

void Crypt::xorCrypt(std::string& buffer, std::string_view key)
{
    if (key.empty())
        return;
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<char>(buffer[i] ^ key[i % key.size()]);
}

std::string Crypt::encrypt(std::string_view text, bool useMachineUUID)
{
    const uint32_t crc = stdext::crc32(text);
    std::string buffer;
    buffer.reserve(4 + text.size());
    for (int b = 0; b < 4; ++b)
        buffer += static_cast<char>(crc >> (8 * b));
    buffer += text;
    xorCrypt(buffer, getCryptKey(useMachineUUID));
    return base64Encode(buffer);
}

std::string Crypt::decrypt(std::string_view text, bool useMachineUUID)
{
    std::string buffer = base64Decode(text);
    if (buffer.size() <= 3)
        return {};
    xorCrypt(buffer, getCryptKey(useMachineUUID));
    uint32_t crc = 0;
    for (int b = 0; b < 4; ++b)
        crc |= static_cast<uint32_t>(static_cast<uint8_t>(buffer[b])) << (8 * b);
    buffer.erase(0, 4);
    if (crc != stdext::crc32(buffer))
        return {};
    return buffer;
}

void Crypt::rsaSetPublicKey(const std::string& n, const std::string& e)
{
    m_rsa->renew();
    BIGNUM* bn = decimalToBignum(n);
    BIGNUM* be = decimalToBignum(e);
    if (RSA_set0_key(m_rsa->rsa, bn, be, nullptr) != 1) {
        // Refused (no modulus or exponent to keep): the numbers were not taken over.
        BN_free(bn);
        BN_free(be);
    }
}

void Crypt::rsaSetPrivateKey(const std::string& p, const std::string& q, const std::string& d)
{
    BIGNUM* bp = decimalToBignum(p);
    BIGNUM* bq = decimalToBignum(q);
    BIGNUM* bd = decimalToBignum(d);
    m_rsa->renew();
    // d is only taken once a modulus and public exponent exist.
    const BIGNUM *n = nullptr, *e = nullptr;
    RSA_get0_key(m_rsa->rsa, &n, &e, nullptr);
    if (!n || !e || RSA_set0_key(m_rsa->rsa, nullptr, nullptr, bd) != 1)
        BN_free(bd);
    if (RSA_set0_factors(m_rsa->rsa, bp, bq) != 1) {
        BN_free(bp);
        BN_free(bq);
    }
}

int Crypt::rsaGetSize() const
{
    const BIGNUM* n = nullptr;
    RSA_get0_key(m_rsa->rsa, &n, nullptr, nullptr);
    return n ? RSA_size(m_rsa->rsa) : 0;
}

namespace {

template<typename Operation>
bool rsaInPlace(RSA* rsa, int keySize, uint8_t* msg, int size, Operation operation)
{
    if (!msg || size <= 0 || size != keySize)
        return false;
    // The result goes to a scratch buffer first, so a failed operation leaves the caller's
    // bytes as they were.
    std::vector<uint8_t> out(static_cast<size_t>(size));
    if (operation(size, msg, out.data(), rsa, RSA_NO_PADDING) != size)
        return false;
    std::memcpy(msg, out.data(), out.size());
    return true;
}

} // namespace

bool Crypt::rsaEncrypt(uint8_t* msg, int size)
{
    const BIGNUM *n = nullptr, *e = nullptr;
    RSA_get0_key(m_rsa->rsa, &n, &e, nullptr);
    if (!n || !e)
        return false;
    return rsaInPlace(m_rsa->rsa, rsaGetSize(), msg, size, RSA_public_encrypt);
}

bool Crypt::rsaDecrypt(uint8_t* msg, int size)
{
    const BIGNUM *n = nullptr, *e = nullptr, *d = nullptr;
    RSA_get0_key(m_rsa->rsa, &n, &e, &d);
    if (!n || !e || !d)
        return false;
    return rsaInPlace(m_rsa->rsa, rsaGetSize(), msg, size, RSA_private_decrypt);
}

std::string Crypt::crc32(std::string_view text, bool upperCase) const
{
    const uint32_t crc = stdext::crc32(text);
    return upperCase ? fmt::format("{:X}", crc) : fmt::format("{:x}", crc);
}

std::string Crypt::sha256(std::string_view text) const
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context)
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(context, text.data(), text.size()) == 1 &&
                    EVP_DigestFinal_ex(context, digest, &length) == 1;
    EVP_MD_CTX_free(context);
    if (!ok)
        return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}
