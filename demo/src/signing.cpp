/*
 * Produces the signatures that version replies carry. signInstaller feeds the served installer
 * bytes, padding included, in 64 KiB chunks into a multi-part Ed25519 signature. signRelease adds
 * a SHA-256 of the same bytes to a release statement and signs that text with a one-shot detached
 * signature. Both read the secret key from the key file, or make a throwaway key pair when none is
 * given, and wipe the key after use.
 */
#include "signing.h"

#include "installer.h"
#include "statementtext.h"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <vector>

namespace
{
const std::size_t kChunkBytes = 64 * 1024;

bool readSecretKey(const std::string &path, std::vector<unsigned char> &key, std::string &error)
{
    std::ifstream file(path);
    std::string text;
    if (!file || !std::getline(file, text)) {
        error = "cannot read the key file " + path;
        return false;
    }
    // The buffer is exactly one secret key long: longer text fails in sodium_base642bin, and
    // shorter text decodes to a size the check below refuses. Only the file's first line is read,
    // and spaces, CR and LF in it are ignored.
    key.assign(crypto_sign_SECRETKEYBYTES, 0);
    std::size_t size = 0;
    if (sodium_base642bin(key.data(), key.size(), text.data(), text.size(), " \r\n", &size, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        size != crypto_sign_SECRETKEYBYTES) {
        error = path + " holds no tarnix-sign secret key";
        return false;
    }
    return true;
}

std::string toBase64(const unsigned char *bytes, std::size_t size)
{
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the terminating NUL, which is cut off here.
    text.resize(text.find('\0'));
    return text;
}
} // namespace

bool signInstaller(const InstallerBody &body, const std::string &keyFile, bool spoil,
                   std::string &signatureBase64, std::string &error)
{
    // sodium_init returns 1 when libsodium is already set up, which still passes this check, so
    // signInstaller can be called more than once.
    if (sodium_init() < 0) {
        error = "libsodium cannot be initialised";
        return false;
    }
    std::vector<unsigned char> secretKey;
    if (!keyFile.empty()) {
        if (!readSecretKey(keyFile, secretKey, error))
            return false;
    } else {
        std::vector<unsigned char> publicKey(crypto_sign_PUBLICKEYBYTES);
        secretKey.resize(crypto_sign_SECRETKEYBYTES);
        // Only the secret half of the throwaway pair is kept; its public half is discarded, so
        // these signatures match no published key.
        crypto_sign_keypair(publicKey.data(), secretKey.data());
    }

    crypto_sign_state state;
    crypto_sign_init(&state);
    std::vector<char> chunk(kChunkBytes);
    // For a 150000-byte body the chunks are 65536, 65536 and 18928 bytes.
    for (std::uint64_t offset = 0; offset < body.size();) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), body.size() - offset));
        body.copy(offset, chunk.data(), n);
        crypto_sign_update(&state, reinterpret_cast<const unsigned char *>(chunk.data()), n);
        offset += n;
    }
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_final_create(&state, signature, nullptr, secretKey.data());
    sodium_memzero(secretKey.data(), secretKey.size());
    // Flipping the low bit of the first byte keeps the length and Base64 form but makes
    // verification fail.
    if (spoil)
        signature[0] ^= 0x01;

    signatureBase64 = toBase64(signature, sizeof signature);
    return true;
}

bool signRelease(const InstallerBody &body, const std::string &keyFile, bool spoil,
                 const std::string &version, const std::string &name, bool forced,
                 std::string &members, std::string &error)
{
    std::string installerSignature;
    if (!signInstaller(body, keyFile, spoil, installerSignature, error))
        return false;
    // The key is read again because signInstaller wiped its own copy; without a key file a new
    // throwaway pair is made, separate from the one behind the installer signature.
    std::vector<unsigned char> secretKey(crypto_sign_SECRETKEYBYTES);
    if (!keyFile.empty()) {
        if (!readSecretKey(keyFile, secretKey, error))
            return false;
    } else {
        std::vector<unsigned char> publicKey(crypto_sign_PUBLICKEYBYTES);
        crypto_sign_keypair(publicKey.data(), secretKey.data());
    }

    crypto_hash_sha256_state hash;
    crypto_hash_sha256_init(&hash);
    std::vector<char> chunk(kChunkBytes);
    for (std::uint64_t offset = 0; offset < body.size();) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), body.size() - offset));
        body.copy(offset, chunk.data(), n);
        crypto_hash_sha256_update(&hash, reinterpret_cast<const unsigned char *>(chunk.data()), n);
        offset += n;
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&hash, digest);
    char hex[2 * sizeof digest + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);

    // The statement expires 30 days from now: 30 × 24 × 3600 = 2592000 seconds after the current
    // time.
    const std::int64_t expires = static_cast<std::int64_t>(std::time(nullptr)) + 30 * 24 * 3600;
    const std::string text =
        statementText("tarnix-client", version, name, body.size(), hex, forced, expires);
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char *>(text.data()),
                         text.size(), secretKey.data());
    sodium_memzero(secretKey.data(), secretKey.size());
    if (spoil)
        signature[0] ^= 0x01;
    members = ",\"download_signature\":" + statementJsonString(installerSignature) +
              ",\"release_statement\":" + statementJsonString(text) + ",\"release_signature\":" +
              statementJsonString(toBase64(signature, sizeof signature));
    return true;
}
