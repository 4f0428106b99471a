#pragma once

#include <QByteArray>
#include <QString>

// Checks that an installer file was signed by the holder of the update key. The signature is
// Ed25519 over the SHA-512 of the file (libsodium's multi-part form), so a file of any size is
// read in small pieces and never held in memory whole.
class SignatureVerifier
{
public:
    // The public key compiled into this build, base64; empty when updates are not signed.
    static QByteArray buildPublicKey();

    // True when signatureBase64 is a valid signature of the file at path under publicKeyBase64.
    static bool verifyFile(const QString &path, const QByteArray &signatureBase64,
                           const QByteArray &publicKeyBase64);
};
