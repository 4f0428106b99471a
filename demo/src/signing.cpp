#include "signing.h"

#include "installer.h"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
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
} // namespace

bool signInstaller(const InstallerBody &body, const std::string &keyFile, bool spoil,
                   std::string &signatureBase64, std::string &error)
{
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
        crypto_sign_keypair(publicKey.data(), secretKey.data());
    }

    crypto_sign_state state;
    crypto_sign_init(&state);
    std::vector<char> chunk(kChunkBytes);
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
    if (spoil)
        signature[0] ^= 0x01;

    std::string text(sodium_base64_ENCODED_LEN(sizeof signature, sodium_base64_VARIANT_ORIGINAL),
                     '\0');
    sodium_bin2base64(text.data(), text.size(), signature, sizeof signature,
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.find('\0'));
    signatureBase64 = text;
    return true;
}
