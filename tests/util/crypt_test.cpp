#include "util/crypt.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

using namespace std::string_literals;

namespace {

// A Crypt whose key name stands for a fixed machine (CPU, OS, directories).
std::unique_ptr<Crypt> makeCrypt(std::string keyName = "velmoraIntel(R) CPU X1Linux/home/u/.local/share/velmora/")
{
    auto crypt = std::make_unique<Crypt>();
    crypt->setKeyNameSource([keyName] { return keyName; });
    return crypt;
}

TEST(CryptBase64, EncodeAndDecodeKnownVectors)
{
    Crypt crypt;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\x00"s, "//4A"},
        {"\xfb\xff"s, "+/8="},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(crypt.base64Encode(plain), encoded);
        EXPECT_EQ(crypt.base64Decode(encoded), plain) << encoded;
    }
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    EXPECT_EQ(crypt.base64Decode(crypt.base64Encode(all)), all);
}

TEST(CryptBase64, MalformedInputGivesNothing)
{
    Crypt crypt;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Zg=", ""},               // final block too short
        {"Zm9vY", ""},             // trailing partial block
        {"=Zg=", ""},              // "=" opens a block
        {"Z===", ""},              // one symbol cannot make a byte
        {"Zg=a", ""},              // data after "="
        {"Zg==Zm9v", ""},          // a block after the padded one
        {"Zg=====", ""},           // more "=" than the block needs
        {"Zm9v!abc", ""},          // outside the alphabet
        {"Zm9v-_ab", ""},          // URL-safe alphabet is not ours
        {"Zm\0v"s, ""},            // zero byte inside a block
        {"Zm9v\0garbage"s, "foo"}, // zero byte at a block boundary ends the text
        {"Zg==\0"s, "f"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(crypt.base64Decode(input), expected) << input;
}

TEST(CryptUuid, RandomUuidsAreVersion4)
{
    Crypt crypt;
    auto isV4 = [](const std::string& text) {
        if (text.size() != 36 || text[14] != '4' || std::string("89ab").find(text[19]) == std::string::npos)
            return false;
        for (size_t i = 0; i < text.size(); ++i) {
            const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
            if (hyphen ? text[i] != '-' : std::string("0123456789abcdef").find(text[i]) == std::string::npos)
                return false;
        }
        return true;
    };
    const std::string a = crypt.genUUID(), b = crypt.genUUID();
    EXPECT_TRUE(isV4(a)) << a;
    EXPECT_TRUE(isV4(b)) << b;
    EXPECT_NE(a, b);
}

TEST(CryptUuid, NameBasedUuidAndParser)
{
    Crypt::Uuid dns;
    ASSERT_TRUE(Crypt::uuidFromString("6ba7b810-9dad-11d1-80b4-00c04fd430c8", dns));
    EXPECT_EQ(Crypt::uuidToString(Crypt::uuidV5(dns, "python.org")), "886313e1-3b8a-5372-9b90-0c9aee199e5d");

    const std::vector<std::pair<std::string, bool>> cases = {
        {"{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}", true}, {"6ba7b8109dad11d180b400c04fd430c8", true},
        {"6ba7-b8109dad11d180b400c04fd430c--8", true}, // hyphens may stand anywhere
        {"{6ba7b810-9dad-11d1-80b4-00c04fd430c8", false}, {"6ba7b810-9dad-11d1-80b4-00c04fd430c", false}, // 31 digits
        {"6ba7b810-9dad-11d1-80b4-00c04fd430c80", false},                                                 // 33 digits
        {"6ba7b810-9dad-11d1-80b4-00c04fd430cg", false},  {"", false},
    };
    for (const auto& [text, ok] : cases) {
        Crypt::Uuid out{};
        EXPECT_EQ(Crypt::uuidFromString(text, out), ok) << text;
        if (ok) {
            EXPECT_EQ(out, dns) << text;
        }
    }
}

TEST(CryptDigest, Crc32AndSha256)
{
    Crypt crypt;
    const std::vector<std::tuple<std::string, bool, std::string>> crcs = {
        {"", false, "0"},       {"123456789", false, "cbf43926"}, {"123456789", true, "CBF43926"},
        {"k25", false, "6d81"}, // 0x00006D81: no leading zeros
        {"k25", true, "6D81"},
    };
    for (const auto& [text, upper, expected] : crcs)
        EXPECT_EQ(crypt.crc32(text, upper), expected) << text;

    EXPECT_EQ(crypt.sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(crypt.sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(crypt.sha256("\0"s), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d");
}

TEST(CryptScramble, RoundTripsAnyText)
{
    auto crypt = makeCrypt();
    const std::vector<std::string> texts = {
        "", "a", "password=hunter2", "\0"s, "a\0b\0\0c"s, std::string(1000, '\x7f'), "\xff\x80\x01"s};
    for (const auto& text : texts) {
        for (const bool machine : {true, false}) {
            const std::string scrambled = crypt->encrypt(text, machine);
            EXPECT_EQ(scrambled.size(), (text.size() + 4 + 2) / 3 * 4);
            EXPECT_EQ(crypt->decrypt(scrambled, machine), text);
        }
    }
    const std::string empty = crypt->encrypt("");
    EXPECT_EQ(empty.size(), 8u);
    EXPECT_EQ(empty.substr(6), "==");
    EXPECT_EQ(crypt->decrypt(empty), "");
}

// Stored settings hold these texts: the layout (CRC-32 first, least significant byte first,
// XOR with the folded v5 key, base64) must never drift.
TEST(CryptScramble, FormatIsStable)
{
    auto crypt = makeCrypt("fixed-name");
    const std::string key = crypt->getCryptKey(false);
    ASSERT_EQ(key.size(), 8u);

    std::string expected = "\x00\x00\x00\x00hello"s;
    const uint32_t crc = 0x3610a686; // CRC-32 of "hello"
    for (int b = 0; b < 4; ++b)
        expected[b] = static_cast<char>(crc >> (8 * b));
    Crypt::xorCrypt(expected, key);
    EXPECT_EQ(crypt->encrypt("hello", false), crypt->base64Encode(expected));

    // The key folds the name-based UUID of the machine namespace: byte j = u[7-j] ^ u[15-j].
    Crypt::Uuid zero{};
    const Crypt::Uuid u = Crypt::uuidV5(zero, "fixed-name");
    const std::string machineKey = crypt->getCryptKey(true); // machine UUID still all zero
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(static_cast<uint8_t>(machineKey[j]), u[7 - j] ^ u[15 - j]) << j;
}

TEST(CryptScramble, ForeignOrDamagedTextsGiveNothing)
{
    auto crypt = makeCrypt();
    const std::string scrambled = crypt->encrypt("secret value");

    std::string damaged = scrambled;
    damaged[5] = damaged[5] == 'A' ? 'B' : 'A';
    EXPECT_EQ(crypt->decrypt(damaged), "");
    EXPECT_EQ(crypt->decrypt("not base64!"), "");
    EXPECT_EQ(crypt->decrypt("AAAA"), "");           // 3 bytes: too short for the checksum
    EXPECT_EQ(crypt->decrypt(scrambled, false), ""); // other namespace

    auto otherMachine = makeCrypt("velmoraAMD Ryzen 7Linux/home/u/.local/share/velmora/");
    EXPECT_EQ(otherMachine->decrypt(scrambled), "");
}

TEST(CryptMachineUuid, StoredTextRestoresTheSameUuid)
{
    auto crypt = makeCrypt();
    const std::string first = crypt->getMachineUUID();
    const std::string plain = crypt->decrypt(first, false);
    ASSERT_EQ(plain.size(), 36u);
    EXPECT_EQ(crypt->decrypt(crypt->getMachineUUID(), false), plain); // generated once

    // The next start restores it from the stored text, on another object (another run).
    auto nextRun = makeCrypt();
    EXPECT_TRUE(nextRun->setMachineUUID(first));
    EXPECT_EQ(nextRun->decrypt(nextRun->getMachineUUID(), false), plain);

    // Texts scrambled with the machine key belong to that machine UUID only.
    const std::string bound = crypt->encrypt("bound");
    EXPECT_EQ(nextRun->decrypt(bound), "bound");
    auto otherInstall = makeCrypt();
    otherInstall->getMachineUUID(); // a new installation draws its own UUID
    EXPECT_EQ(otherInstall->decrypt(bound), "");
}

TEST(CryptMachineUuid, RefusedTextsKeepTheUuid)
{
    auto crypt = makeCrypt();
    const std::string stored = crypt->getMachineUUID();
    const std::vector<std::string> refused = {
        "",
        "not base64",
        crypt->encrypt(crypt->decrypt(stored, false), true),           // machine key, not the built-in one
        crypt->encrypt("6ba7b810-9dad-11d1-80b4-00c04fd430c", false),  // 35 characters
        crypt->encrypt("6ba7b810-9dad-11d1-80b4-00c04fd430zz", false), // 36, not a UUID
    };
    for (const auto& text : refused) {
        EXPECT_FALSE(crypt->setMachineUUID(text)) << text;
        EXPECT_EQ(crypt->getMachineUUID(), stored);
    }
}

// An RSA key made by our own code, handed over the way scripts do: decimal texts.
struct DecimalKey
{
    std::string n, e, d, p, q;
};

DecimalKey makeKey(int bits)
{
    EVP_PKEY* pkey = EVP_RSA_gen(static_cast<unsigned>(bits));
    DecimalKey key;
    auto text = [&](const char* name) {
        BIGNUM* bn = nullptr;
        EVP_PKEY_get_bn_param(pkey, name, &bn);
        char* dec = BN_bn2dec(bn);
        std::string s = dec;
        OPENSSL_free(dec);
        BN_free(bn);
        return s;
    };
    key.n = text(OSSL_PKEY_PARAM_RSA_N);
    key.e = text(OSSL_PKEY_PARAM_RSA_E);
    key.d = text(OSSL_PKEY_PARAM_RSA_D);
    key.p = text(OSSL_PKEY_PARAM_RSA_FACTOR1);
    key.q = text(OSSL_PKEY_PARAM_RSA_FACTOR2);
    EVP_PKEY_free(pkey);
    return key;
}

TEST(CryptRsa, RawBlockRoundTrip)
{
    const DecimalKey key = makeKey(1024);
    Crypt client, server;
    client.rsaSetPublicKey(key.n, key.e);
    server.rsaSetPublicKey(key.n, key.e);
    server.rsaSetPrivateKey(key.p, key.q, key.d);
    ASSERT_EQ(client.rsaGetSize(), 128);

    std::vector<uint8_t> block(128);
    for (size_t i = 1; i < block.size(); ++i) // first byte 0 keeps it below the modulus
        block[i] = static_cast<uint8_t>(i * 7);
    const auto plain = block;
    ASSERT_TRUE(client.rsaEncrypt(block.data(), 128));
    EXPECT_NE(block, plain);
    EXPECT_FALSE(client.rsaDecrypt(block.data(), 128)); // no private exponent
    ASSERT_TRUE(server.rsaDecrypt(block.data(), 128));
    EXPECT_EQ(block, plain);
}

TEST(CryptRsa, FailuresLeaveTheBufferAlone)
{
    const DecimalKey key = makeKey(512);
    Crypt crypt;
    std::vector<uint8_t> block(66, 0x11);
    EXPECT_EQ(crypt.rsaGetSize(), 0);
    EXPECT_FALSE(crypt.rsaEncrypt(block.data(), 64)); // no key yet

    crypt.rsaSetPrivateKey(key.p, key.q, key.d); // before the public key: d is not taken
    crypt.rsaSetPublicKey(key.n, key.e);
    ASSERT_EQ(crypt.rsaGetSize(), 64);
    block[0] = 0;
    const auto before = block;
    for (const int size : {63, 65, 0, -1})
        EXPECT_FALSE(crypt.rsaEncrypt(block.data(), size)) << size;
    EXPECT_FALSE(crypt.rsaDecrypt(block.data(), 64)); // d missing
    EXPECT_EQ(block, before);

    std::vector<uint8_t> tooLarge(64, 0xFF); // above the modulus: raw RSA refuses it
    EXPECT_FALSE(crypt.rsaEncrypt(tooLarge.data(), 64));
    EXPECT_EQ(tooLarge, std::vector<uint8_t>(64, 0xFF));

    // A text without digits keeps the part it would replace.
    crypt.rsaSetPublicKey("not a number", key.e);
    EXPECT_EQ(crypt.rsaGetSize(), 64);
    crypt.rsaSetPrivateKey(key.p, key.q, key.d); // now it is taken
    std::vector<uint8_t> ok(64, 0x22);
    ok[0] = 0;
    const auto plain = ok;
    ASSERT_TRUE(crypt.rsaEncrypt(ok.data(), 64));
    ASSERT_TRUE(crypt.rsaDecrypt(ok.data(), 64));
    EXPECT_EQ(ok, plain);
}

// A key set after another has been used is the one every later block uses, on the public side
// (the client's login block) and the private side alike: the key object once kept what it had
// worked out for the first modulus and went on with it.
TEST(CryptRsa, ANewKeyTakesEffectAfterTheOldOneWasUsed)
{
    const DecimalKey first = makeKey(1024), second = makeKey(1024);
    Crypt client, server, secondServer;
    secondServer.rsaSetPublicKey(second.n, second.e);
    secondServer.rsaSetPrivateKey(second.p, second.q, second.d);

    std::vector<uint8_t> plain(128);
    for (size_t i = 1; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i * 13);
    for (const DecimalKey* key : {&first, &second}) {
        client.rsaSetPublicKey(key->n, key->e);
        server.rsaSetPublicKey(key->n, key->e);
        server.rsaSetPrivateKey(key->p, key->q, key->d);
        auto block = plain;
        ASSERT_TRUE(client.rsaEncrypt(block.data(), 128));
        auto copy = block;
        ASSERT_TRUE(server.rsaDecrypt(block.data(), 128));
        EXPECT_EQ(block, plain) << (key == &first ? "first key" : "second key");
        if (key == &second) { // a key object that only ever knew the second key reads it too
            ASSERT_TRUE(secondServer.rsaDecrypt(copy.data(), 128));
            EXPECT_EQ(copy, plain);
        }
    }
}

} // namespace
