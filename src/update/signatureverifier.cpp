/*
 * Verifies an Ed25519ph signature in pieces with libsodium's multi-part API. The constructor
 * initialises the hashing state, addData feeds data, and verify finishes the check once.
 * verifyFile drives the same steps over a file in 64 KiB reads. The usable flag says whether the
 * state can still take data; a failed initialisation and the first verify both clear it.
 */
#include "update/signatureverifier.h"

#include <QFile>

#include <sodium.h>

SignatureVerifier::SignatureVerifier() : state(new crypto_sign_ed25519ph_state)
{
    // If libsodium or the state fails to initialise, addData ignores data and verify returns
    // false.
    usable = sodium_init() >= 0 && crypto_sign_init(state.get()) == 0;
}

SignatureVerifier::~SignatureVerifier() = default;

void SignatureVerifier::addData(const char *data, qint64 size)
{
    // A zero or negative size adds nothing.
    if (usable && size > 0)
        crypto_sign_update(state.get(), reinterpret_cast<const unsigned char *>(data),
                           static_cast<unsigned long long>(size));
}

bool SignatureVerifier::verify(const QByteArray &signatureBase64, const QByteArray &publicKeyBase64)
{
    if (!usable)
        return false;
    // Cleared before the decoding, so even a call with bad base64 ends the verifier.
    usable = false;
    const QByteArray signature =
        QByteArray::fromBase64(signatureBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray publicKey =
        QByteArray::fromBase64(publicKeyBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    auto *sig = reinterpret_cast<unsigned char *>(const_cast<char *>(signature.constData()));
    return crypto_sign_final_verify(
               state.get(), sig, reinterpret_cast<const unsigned char *>(publicKey.constData())) ==
           0;
}

bool SignatureVerifier::verifyFile(const QString &path, const QByteArray &signatureBase64,
                                   const QByteArray &publicKeyBase64)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    SignatureVerifier verifier;
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        // A read error refuses the file instead of judging the part read so far.
        if (n < 0)
            return false;
        // A read of 0 bytes marks the end of the file, so all of it has been fed.
        if (n == 0)
            break;
        verifier.addData(chunk.constData(), n);
    }
    return verifier.verify(signatureBase64, publicKeyBase64);
}
