#pragma once

#include "update/releasestatement.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct VersionReply;

// What stands behind the installer a version reply offers, and so what the downloaded file
// has to match before it runs. In a build with an update key that is a release statement the
// key signed, for the version offered; the installer's signature alone only where the build
// allows it for servers that send no statements yet. A build without a key checks nothing.
class InstallerWarrant
{
public:
    enum Kind {
        Unchecked,     // the build has no update key; with a key, the same as Refused
        Statement,     // a verified release statement names the installer
        SignatureOnly, // only the installer's own signature, which the build accepts alone
        Refused,       // nothing that this build believes in: no installer may run
    };

    // The update key (base64), the build's own unless a test set another.
    static QByteArray publicKey();
    static void setPublicKey(const QByteArray &base64Key);
    // Whether a signed installer without a release statement is accepted, as the build says
    // unless a test set otherwise.
    static bool signatureAloneAccepted();
    static void setSignatureAloneAccepted(bool accepted);
    static void restoreBuildSettings();

    // The warrant for the installer a reply offers, judged at the time now (seconds since
    // 1970). Only for a reply that offers a newer version.
    static InstallerWarrant forReply(const VersionReply &reply, qint64 now);

    Kind kind() const { return what; }
    bool refused() const
    {
        return what == Refused || (what == Unchecked && !publicKey().isEmpty());
    }
    const std::optional<ReleaseStatement> &statement() const { return signedStatement; }
    const QString &signature() const { return installerSignature; }

    // Whether the update must be installed: the signed word where there is one, else what the
    // reply's versions said.
    bool forced(bool replySaysForced) const;

    // Whether an installer saved under name could be the one warranted; checked before the
    // download starts.
    bool admitsName(const QString &name) const;

    // The last check before the installer runs, on the file as it was saved: its name, its
    // size and its SHA-256 (for a statement) and its signature check's outcome (where the
    // signature alone is accepted), at the time now.
    bool admitsInstaller(const QString &name, qint64 size, const QByteArray &sha256,
                         bool signatureValid, qint64 now) const;

private:
    Kind what = Unchecked;
    std::optional<ReleaseStatement> signedStatement;
    QString installerSignature;
};
