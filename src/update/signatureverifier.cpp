#include "update/signatureverifier.h"

#include "tarnix_config.h"

#include <QFile>

#include <sodium.h>

QByteArray SignatureVerifier::buildPublicKey()
{
    return QByteArrayLiteral(TARNIX_UPDATE_PUBLIC_KEY);
}

bool SignatureVerifier::verifyFile(const QString &path, const QByteArray &signatureBase64,
                                   const QByteArray &publicKeyBase64)
{
    if (sodium_init() < 0)
        return false;
    const QByteArray signature =
        QByteArray::fromBase64(signatureBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray publicKey =
        QByteArray::fromBase64(publicKeyBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    crypto_sign_state state;
    crypto_sign_init(&state);
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        crypto_sign_update(&state, reinterpret_cast<const unsigned char *>(chunk.constData()),
                           static_cast<unsigned long long>(n));
    }
    auto *sig = reinterpret_cast<unsigned char *>(const_cast<char *>(signature.constData()));
    return crypto_sign_final_verify(
               &state, sig, reinterpret_cast<const unsigned char *>(publicKey.constData())) == 0;
}
