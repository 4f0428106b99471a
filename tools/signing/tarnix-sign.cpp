// Makes an update signing key pair and signs installer files for the client's update check.
//
//   tarnix-sign keygen DIR          writes DIR/update.pub and DIR/update.key (base64)
//   tarnix-sign sign KEYFILE FILE   prints the base64 signature of FILE
//
// The signature is libsodium's multi-part Ed25519 (over the SHA-512 of the file), the form the
// client verifies, so files of any size are signed without reading them into memory.

#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{
std::string toBase64(const unsigned char *bytes, size_t size)
{
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.find('\0'));
    return out;
}

bool fromBase64(const std::string &text, std::vector<unsigned char> &out)
{
    size_t size = 0;
    out.resize(text.size());
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \r\n", &size, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    out.resize(size);
    return true;
}

bool writeFile(const std::string &path, const std::string &text)
{
    std::ofstream file(path, std::ios::trunc);
    file << text << '\n';
    return static_cast<bool>(file);
}

int keygen(const std::string &dir)
{
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    if (!writeFile(dir + "/update.pub", toBase64(pk, sizeof pk)) ||
        !writeFile(dir + "/update.key", toBase64(sk, sizeof sk))) {
        std::cerr << "tarnix-sign: cannot write the key files in " << dir << '\n';
        return 1;
    }
    std::cout << toBase64(pk, sizeof pk) << '\n';
    return 0;
}

int sign(const std::string &keyPath, const std::string &filePath)
{
    std::ifstream keyFile(keyPath);
    std::string keyText;
    std::getline(keyFile, keyText);
    std::vector<unsigned char> sk;
    if (!fromBase64(keyText, sk) || sk.size() != crypto_sign_SECRETKEYBYTES) {
        std::cerr << "tarnix-sign: " << keyPath << " holds no secret key\n";
        return 1;
    }
    std::ifstream file(filePath, std::ios::binary);
    if (!file) {
        std::cerr << "tarnix-sign: cannot read " << filePath << '\n';
        return 1;
    }
    crypto_sign_state state;
    crypto_sign_init(&state);
    std::vector<char> chunk(1 << 16);
    while (file) {
        file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const std::streamsize n = file.gcount();
        if (n > 0)
            crypto_sign_update(&state, reinterpret_cast<unsigned char *>(chunk.data()),
                               static_cast<unsigned long long>(n));
    }
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_final_create(&state, sig, nullptr, sk.data());
    std::cout << toBase64(sig, sizeof sig) << '\n';
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    if (sodium_init() < 0)
        return 1;
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "keygen" && argc == 3)
        return keygen(argv[2]);
    if (command == "sign" && argc == 4)
        return sign(argv[2], argv[3]);
    std::cerr << "usage: tarnix-sign keygen DIR | tarnix-sign sign KEYFILE FILE\n";
    return 2;
}
