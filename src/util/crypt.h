#pragma once

// Identifiers, checksums and small cryptographic jobs: UUIDs, the machine UUID, the scrambled
// texts that scripts store, the raw RSA of the game login block, CRC-32, SHA-256, base64.
// Thread: genUUID, crc32, sha256 and base64 may run anywhere; the machine UUID, scrambling
// and RSA key belong to the logic thread (scripts and the network layer).

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class Crypt
{
public:
    using Uuid = std::array<uint8_t, 16>;
    // Returns the machine-bound name the scrambling key is derived from: the application's
    // compact name, the CPU name, the OS name and the user directory, concatenated in that
    // order. The application installs it at start (those services live above this library).
    using KeyNameSource = std::function<std::string()>;

    Crypt();
    ~Crypt();
    Crypt(const Crypt&) = delete;
    Crypt& operator=(const Crypt&) = delete;

    std::string base64Encode(std::string_view bytes) const;
    // Strict RFC 4648 with padding; any malformed input gives "".
    std::string base64Decode(std::string_view text) const;

    std::string genUUID() const; // random version-4 UUID, 36 characters
    std::string getMachineUUID();
    bool setMachineUUID(std::string scrambled);

    // Scrambled text (base64 of CRC-32 + text, XORed with a machine-bound key). This is
    // obfuscation that ties stored data to this machine and user, not encryption.
    std::string encrypt(std::string_view text, bool useMachineUUID = true);
    // The plain text, or "" for a short, damaged, foreign or invalid input.
    std::string decrypt(std::string_view text, bool useMachineUUID = true);

    // Raw RSA (no padding) of the game login block; keys are decimal texts.
    void rsaSetPublicKey(const std::string& n, const std::string& e);
    void rsaSetPrivateKey(const std::string& p, const std::string& q, const std::string& d);
    int rsaGetSize() const; // modulus size in bytes, 0 before a modulus is set
    // In place; `size` must equal rsaGetSize(). On false the buffer is left unchanged and
    // must not be used.
    bool rsaEncrypt(uint8_t* msg, int size);
    bool rsaDecrypt(uint8_t* msg, int size);

    // Hexadecimal without leading zeros ("0" for 0).
    std::string crc32(std::string_view text, bool upperCase) const;
    // 64 lower-case hexadecimal digits, or "" when the digest library fails.
    std::string sha256(std::string_view text) const;

    // The 8-byte key: a name-based (v5) UUID of the key name in the machine UUID's namespace
    // (or a built-in one), its two halves XORed.
    std::string getCryptKey(bool useMachineUUID) const;
    static void xorCrypt(std::string& buffer, std::string_view key);

    void setKeyNameSource(KeyNameSource source) { m_keyNameSource = std::move(source); }

    // UUID helpers (RFC 4122): text form, parser (optional braces, hyphens anywhere, 32 hex
    // digits of either case) and the name-based version-5 UUID.
    static std::string uuidToString(const Uuid& uuid);
    static bool uuidFromString(std::string_view text, Uuid& out);
    static Uuid uuidV5(const Uuid& ns, std::string_view name);
    static Uuid uuidV4();

private:
    struct RsaKey;

    Uuid m_machineUUID{};
    RsaKey* m_rsa;
    KeyNameSource m_keyNameSource;
};

extern Crypt g_crypt;
