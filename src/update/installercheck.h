#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class SignatureVerifier;

// The last look at a downloaded installer before it may take its name and run. The bytes are
// followed as they are written; a download that had to be resumed is read back from disk once
// instead, so the check always covers the file as it lies there, seams included. Without an
// update key every complete file passes.
class InstallerCheck
{
public:
    // publicKey: the base64 update key, empty when updates are not signed; signature: the
    // base64 signature that the offer named for the installer.
    InstallerCheck(const QByteArray &publicKey, const QByteArray &signature);
    ~InstallerCheck();
    InstallerCheck(const InstallerCheck &) = delete;
    InstallerCheck &operator=(const InstallerCheck &) = delete;

    // The next bytes of the file, in order.
    void addData(const char *data, qint64 size);
    // The file starts again from its first byte.
    void restart();
    // Bytes reached the file that were not followed here in one stream (a resumed download):
    // the final check reads the file from disk.
    void dropStream();

    // The final check of the file at path: true when it may run.
    bool passes(const QString &path);

private:
    QByteArray publicKey;
    QByteArray signature;
    std::unique_ptr<SignatureVerifier> stream;
    bool streamed = true;
};
