/*
 * Checks the client's RSA code against OpenSSL in both directions: a block encrypted through
 * OutputMessage must decrypt with OpenSSL, and one encrypted by OpenSSL must decrypt through
 * InputMessage. One fresh key serves the whole suite; its parts go into the shared g_crypt as
 * decimal texts before each test, while OpenSSL uses the key object itself. No padding is used on
 * either side, so a block must be exactly 128 bytes and, read as a number, below the modulus. The
 * last test covers input that breaks these rules.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "net/inputmessage.h"
#include "net/netsettings.h"
#include "net/outputmessage.h"
#include "util/crypt.h"
#include "util/exception.h"

namespace {

// A fresh 1024-bit key made by OpenSSL for this test run, with its parts as decimal texts.
struct TestKey
{
    std::shared_ptr<EVP_PKEY> key;
    std::string n, e, d, p, q;
};

std::string decimal(EVP_PKEY* key, const char* name)
{
    BIGNUM* bn = nullptr;
    // With bn null, OpenSSL allocates the number and the caller owns it. The text from BN_bn2dec
    // is a separate allocation, so both are freed, each with its own function, after the copy into
    // result.
    EXPECT_EQ(EVP_PKEY_get_bn_param(key, name, &bn), 1);
    char* text = BN_bn2dec(bn);
    std::string result(text);
    OPENSSL_free(text);
    BN_free(bn);
    return result;
}

TestKey makeKey()
{
    EVP_PKEY* raw = EVP_RSA_gen(1024);
    TestKey key;
    // The deleter goes in with the pointer, since an EVP_PKEY has to be released by EVP_PKEY_free
    // and not by delete.
    key.key.reset(raw, EVP_PKEY_free);
    key.n = decimal(raw, OSSL_PKEY_PARAM_RSA_N);
    key.e = decimal(raw, OSSL_PKEY_PARAM_RSA_E);
    key.d = decimal(raw, OSSL_PKEY_PARAM_RSA_D);
    key.p = decimal(raw, OSSL_PKEY_PARAM_RSA_FACTOR1);
    key.q = decimal(raw, OSSL_PKEY_PARAM_RSA_FACTOR2);
    return key;
}

std::vector<uint8_t> rawRsa(EVP_PKEY* key, const std::vector<uint8_t>& in, bool encrypt)
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
    if (encrypt)
        EXPECT_EQ(EVP_PKEY_encrypt_init(ctx.get()), 1);
    else
        EXPECT_EQ(EVP_PKEY_decrypt_init(ctx.get()), 1);
    EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING), 1);
    size_t size = 0;
    std::vector<uint8_t> out(in.size());
    // In and out: the room in the buffer before the call, the bytes written after it.
    size = out.size();
    const int ok = encrypt ? EVP_PKEY_encrypt(ctx.get(), out.data(), &size, in.data(), in.size())
                           : EVP_PKEY_decrypt(ctx.get(), out.data(), &size, in.data(), in.size());
    EXPECT_EQ(ok, 1);
    out.resize(size);
    return out;
}

class RsaTest : public ::testing::Test
{
protected:
    // Key generation is slow, so it runs once for the suite. The tests read the key and do not
    // change it.
    static void SetUpTestSuite() { s_key = makeKey(); }
    void SetUp() override
    {
        g_netSettings.setClientVersion(1100);
        g_crypt.rsaSetPublicKey(s_key.n, s_key.e);
        g_crypt.rsaSetPrivateKey(s_key.p, s_key.q, s_key.d);
    }
    static TestKey s_key;
};

TestKey RsaTest::s_key;

TEST_F(RsaTest, LoginBlockEncryptsSoThatOpenSslDecryptsIt)
{
    ASSERT_EQ(g_crypt.rsaGetSize(), 128);
    auto out = OutputMessage::create();
    // The message ends up 129 bytes long, and encryptRsa works on the last 128 of them.
    out->addU8(0xEE); // a byte in front of the block stays plain
    std::vector<uint8_t> block(128);
    block[0] = 0; // keeps the block below the modulus
    // The values wrap at 256 (i = 37 gives 259, stored as 3), which fills the block with varied
    // bytes so that a shifted or reversed result would not match.
    for (size_t i = 1; i < block.size(); ++i)
        block[i] = uint8_t(i * 7);
    out->addBytes({reinterpret_cast<const char*>(block.data()), block.size()});
    out->encryptRsa();

    const std::string_view sent = out->getBuffer();
    ASSERT_EQ(sent.size(), 129u);
    EXPECT_EQ(uint8_t(sent[0]), 0xEE);
    const std::vector<uint8_t> cipher(sent.begin() + 1, sent.end());
    EXPECT_NE(cipher, block);
    EXPECT_EQ(rawRsa(s_key.key.get(), cipher, false), block);
}

TEST_F(RsaTest, BlockEncryptedByOpenSslDecryptsInPlace)
{
    std::vector<uint8_t> block(128, 0);
    block[1] = 0x42;
    block[2] = 0x43;
    const auto cipher = rawRsa(s_key.key.get(), block, true);

    auto in = InputMessage::create();
    in->setBuffer({reinterpret_cast<const char*>(cipher.data()), cipher.size()});
    // Decryption also consumes the leading zero byte, so the first read gives block[1], 0x42.
    EXPECT_TRUE(in->decryptRsa(128));
    EXPECT_EQ(in->getU8(), 0x42);
    EXPECT_EQ(in->getU8(), 0x43);
}

TEST_F(RsaTest, FailuresAreReportedNotIgnored)
{
    // Too few bytes for the key.
    auto shortMessage = OutputMessage::create();
    shortMessage->addPaddingBytes(100, 0);
    try {
        shortMessage->encryptRsa();
        // Reached only if nothing was thrown; without it a missing error would pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "insufficient bytes in buffer to encrypt");
    }

    // A block the key cannot take (not below the modulus) fails the encryption.
    auto tooLarge = OutputMessage::create();
    // 128 bytes of 0xFF are 2^1024 - 1, which is at least as large as any 1024-bit modulus, so the
    // length is right and the value alone is refused.
    tooLarge->addPaddingBytes(128, 0xFF);
    try {
        tooLarge->encryptRsa();
        ADD_FAILURE() << "no error";
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "rsa encryption failed");
    }

    // A size that is not the key size cannot be decrypted: false, and the bytes stay unread
    // rather than being taken as decrypted.
    auto in = InputMessage::create();
    in->setBuffer(std::string(64, '\0'));
    EXPECT_FALSE(in->decryptRsa(64));
    EXPECT_EQ(in->getReadSize(), 0);
}

} // namespace
