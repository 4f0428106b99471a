/*
 * Counts an installer's bytes and feeds them to a SHA-256 hash or a signature verifier, as the
 * warrant's kind calls for; passes() hands size, digest and signature result to the warrant to
 * decide. After dropStream(), passes() rebuilds all of this from the file on disk.
 */
#include "update/installercheck.h"

#include "update/signatureverifier.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>

InstallerCheck::InstallerCheck(const InstallerWarrant &warrant, const QString &name)
    : warrant(warrant), name(name)
{
    restart();
}

InstallerCheck::~InstallerCheck() = default;

void InstallerCheck::addData(const char *data, qint64 bytes)
{
    size += bytes;
    if (verifier)
        verifier->addData(data, bytes);
    if (hash)
        hash->addData(data, static_cast<int>(bytes));
}

void InstallerCheck::restart()
{
    streamed = true;
    size = 0;
    verifier.reset();
    hash.reset();
    // At most one of the two is made; under any other warrant kind neither exists, so addData only
    // counts and passes() sees an empty digest and no valid signature.
    if (warrant.kind() == InstallerWarrant::SignatureOnly)
        verifier = std::make_unique<SignatureVerifier>();
    else if (warrant.kind() == InstallerWarrant::Statement)
        hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
}

void InstallerCheck::dropStream()
{
    streamed = false;
}

bool InstallerCheck::passes(const QString &path)
{
    if (warrant.refused())
        return false;
    if (!streamed) {
        restart();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QByteArray chunk(1 << 16, Qt::Uninitialized);
        qint64 n;
        while ((n = file.read(chunk.data(), chunk.size())) > 0)
            addData(chunk.constData(), n);
        // A read error would leave the count short, so the file fails rather than being judged on
        // part of it.
        if (n < 0)
            return false;
    }
    const bool signatureValid =
        verifier && verifier->verify(warrant.signature().toLatin1(), InstallerWarrant::publicKey());
    return warrant.admitsInstaller(name, size, hash ? hash->result() : QByteArray(), signatureValid,
                                   QDateTime::currentSecsSinceEpoch());
}
