#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct crypto_sign_ed25519ph_state;

// Checks that an installer file was signed by the holder of the update key. The signature is
// Ed25519 over the SHA-512 of the file (libsodium's multi-part form), so a file of any size is
// taken in small pieces and never held in memory whole: either read from disk by verifyFile, or
// fed piece by piece with addData as it is being written, then checked once with verify.
class SignatureVerifier
{
public:
    SignatureVerifier();
    ~SignatureVerifier();
    SignatureVerifier(const SignatureVerifier &) = delete;
    SignatureVerifier &operator=(const SignatureVerifier &) = delete;

    void addData(const char *data, qint64 size);
    void addData(const QByteArray &data) { addData(data.constData(), data.size()); }

    // True when signatureBase64 is a valid signature, under publicKeyBase64, of all the data
    // added. Ends this verifier: later calls return false.
    bool verify(const QByteArray &signatureBase64, const QByteArray &publicKeyBase64);

    // True when signatureBase64 is a valid signature of the file at path under publicKeyBase64.
    static bool verifyFile(const QString &path, const QByteArray &signatureBase64,
                           const QByteArray &publicKeyBase64);

private:
    std::unique_ptr<crypto_sign_ed25519ph_state> state;
    bool usable = false;
};
