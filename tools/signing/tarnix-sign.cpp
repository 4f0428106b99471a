// Makes an update signing key pair, release statements and installer signatures for the
// client's update check.
//
//   tarnix-sign keygen DIR          writes DIR/update.pub and DIR/update.key (base64)
//   tarnix-sign statement KEYFILE FILE VERSION [--forced] [--days N | --expires TIME]
//                         [--name NAME] [--product PRODUCT]
//                                   prints the release statement of installer FILE for VERSION
//                                   and its signature, as the two members of the version reply:
//                                   {"release_statement":"…","release_signature":"…"}
//                                   It holds for N days (30 unless told), or until TIME (seconds
//                                   since 1970); NAME is the installer's file name in its
//                                   download address, FILE's own name unless told.
//   tarnix-sign sign KEYFILE FILE   prints the base64 signature of FILE alone, for clients
//                                   built to accept it without a statement
//
// A statement is signed with plain Ed25519 over its exact text. The installer signature is
// libsodium's multi-part Ed25519 (over the SHA-512 of the file), the form the client verifies,
// so files of any size are signed without reading them into memory.

#include "statementtext.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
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

bool readSecretKey(const std::string &keyPath, std::vector<unsigned char> &sk)
{
    std::ifstream keyFile(keyPath);
    std::string keyText;
    std::getline(keyFile, keyText);
    if (!fromBase64(keyText, sk) || sk.size() != crypto_sign_SECRETKEYBYTES) {
        std::cerr << "tarnix-sign: " << keyPath << " holds no secret key\n";
        return false;
    }
    return true;
}

// A name the client saves and shows as it is: no path, no hidden file, no control character.
// (The client also refuses Unicode format characters such as bidi overrides.)
bool plainName(const std::string &name)
{
    if (name.empty() || name[0] == '.')
        return false;
    for (const unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\')
            return false;
    }
    return true;
}

bool numberArgument(const char *text, long long &value)
{
    char *end = nullptr;
    value = std::strtoll(text, &end, 10);
    return *text && !*end && value >= 0;
}

int statement(int argc, char **argv)
{
    const std::string keyPath = argv[2], filePath = argv[3], version = argv[4];
    std::string name = filePath.substr(filePath.find_last_of('/') + 1);
    std::string product = "tarnix-client";
    bool forced = false;
    long long expires = static_cast<long long>(std::time(nullptr)) + 30LL * 24 * 3600;
    for (int i = 5; i < argc; ++i) {
        const std::string option = argv[i];
        long long number = 0;
        if (option == "--forced") {
            forced = true;
        } else if (option == "--days" && i + 1 < argc && numberArgument(argv[i + 1], number)) {
            expires = static_cast<long long>(std::time(nullptr)) + number * 24 * 3600;
            ++i;
        } else if (option == "--expires" && i + 1 < argc && numberArgument(argv[i + 1], number)) {
            expires = number;
            ++i;
        } else if (option == "--name" && i + 1 < argc) {
            name = argv[++i];
        } else if (option == "--product" && i + 1 < argc) {
            product = argv[++i];
        } else {
            std::cerr << "tarnix-sign: statement: unknown or incomplete option " << option << '\n';
            return 2;
        }
    }
    if (!plainName(name)) {
        std::cerr << "tarnix-sign: '" << name << "' is no plain file name\n";
        return 2;
    }
    std::vector<unsigned char> sk;
    if (!readSecretKey(keyPath, sk))
        return 1;
    std::ifstream file(filePath, std::ios::binary);
    if (!file) {
        std::cerr << "tarnix-sign: cannot read " << filePath << '\n';
        return 1;
    }
    crypto_hash_sha256_state hash;
    crypto_hash_sha256_init(&hash);
    std::vector<char> chunk(1 << 16);
    unsigned long long size = 0;
    while (file) {
        file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const std::streamsize n = file.gcount();
        if (n > 0) {
            crypto_hash_sha256_update(&hash, reinterpret_cast<unsigned char *>(chunk.data()),
                                      static_cast<unsigned long long>(n));
            size += static_cast<unsigned long long>(n);
        }
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&hash, digest);
    char hex[2 * sizeof digest + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);

    const std::string text = statementText(product, version, name, size, hex, forced, expires);
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char *>(text.data()),
                         text.size(), sk.data());
    sodium_memzero(sk.data(), sk.size());
    std::cout << "{\"release_statement\":" << statementJsonString(text)
              << ",\"release_signature\":" << statementJsonString(toBase64(sig, sizeof sig))
              << "}\n";
    return 0;
}

int sign(const std::string &keyPath, const std::string &filePath)
{
    std::vector<unsigned char> sk;
    if (!readSecretKey(keyPath, sk))
        return 1;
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
    if (command == "statement" && argc >= 5)
        return statement(argc, argv);
    std::cerr << "usage: tarnix-sign keygen DIR\n"
                 "       tarnix-sign statement KEYFILE FILE VERSION [--forced]"
                 " [--days N | --expires TIME] [--name NAME] [--product PRODUCT]\n"
                 "       tarnix-sign sign KEYFILE FILE\n";
    return 2;
}
