#include "update/installercheck.h"

#include "update/signatureverifier.h"

InstallerCheck::InstallerCheck(const QByteArray &publicKey, const QByteArray &signature)
    : publicKey(publicKey), signature(signature)
{
    restart();
}

InstallerCheck::~InstallerCheck() = default;

void InstallerCheck::addData(const char *data, qint64 size)
{
    if (stream)
        stream->addData(data, size);
}

void InstallerCheck::restart()
{
    streamed = true;
    if (!publicKey.isEmpty())
        stream = std::make_unique<SignatureVerifier>();
}

void InstallerCheck::dropStream()
{
    streamed = false;
    stream.reset();
}

bool InstallerCheck::passes(const QString &path)
{
    if (publicKey.isEmpty())
        return true;
    if (streamed && stream)
        return stream->verify(signature, publicKey);
    return SignatureVerifier::verifyFile(path, signature, publicKey);
}
