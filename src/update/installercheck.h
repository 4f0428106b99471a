#pragma once

#include "update/installerwarrant.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QCryptographicHash;
class SignatureVerifier;

// The last look at a downloaded installer before it may take its name and run: the file must
// be the one the offer's warrant names (its name, size and SHA-256 under a release statement,
// or its signature where the build accepts that alone). The bytes are followed as they are
// written; a download that had to be resumed is read back from disk once instead, so the
// check always covers the file as it lies there, seams included. A build without an update
// key lets every complete file pass.
class InstallerCheck
{
public:
    // warrant: what stands behind the offer; name: the installer's file name.
    InstallerCheck(const InstallerWarrant &warrant, const QString &name);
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
    InstallerWarrant warrant;
    QString name;
    std::unique_ptr<SignatureVerifier> verifier;
    std::unique_ptr<QCryptographicHash> hash;
    qint64 size = 0;
    bool streamed = true;
};
