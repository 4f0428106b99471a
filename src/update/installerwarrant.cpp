/*
 * Decides what a downloaded installer must match, from a version reply and the build's update key,
 * and answers the checks made before the download and before the run. The key and the
 * signature-alone switch are process-wide state that starts from the build settings; the setters
 * change it and restoreBuildSettings puts it back. forReply builds a warrant, then admitsName and
 * admitsInstaller consult it. refused treats Unchecked as refused whenever a key is set, so every
 * path in forReply that leaves the default kind refuses under a key.
 */
#include "update/installerwarrant.h"

#include "core/globals.h"
#include "tarnix_config.h"
#include "update/versionreply.h"

namespace
{
QByteArray &keyNow()
{
    // A function-local static, filled from the build setting on first use; the setters write
    // through the returned reference.
    static QByteArray key = QByteArrayLiteral(TARNIX_UPDATE_PUBLIC_KEY).trimmed();
    return key;
}

bool signatureAloneNow = TARNIX_ACCEPT_INSTALLER_SIGNATURE_ALONE;
} // namespace

QByteArray InstallerWarrant::publicKey()
{
    return keyNow();
}

void InstallerWarrant::setPublicKey(const QByteArray &base64Key)
{
    keyNow() = base64Key.trimmed();
}

bool InstallerWarrant::signatureAloneAccepted()
{
    return signatureAloneNow;
}

void InstallerWarrant::setSignatureAloneAccepted(bool accepted)
{
    signatureAloneNow = accepted;
}

void InstallerWarrant::restoreBuildSettings()
{
    keyNow() = QByteArrayLiteral(TARNIX_UPDATE_PUBLIC_KEY).trimmed();
    signatureAloneNow = TARNIX_ACCEPT_INSTALLER_SIGNATURE_ALONE;
}

InstallerWarrant InstallerWarrant::forReply(const VersionReply &reply, qint64 now)
{
    InstallerWarrant warrant;
    // Without a key the warrant stays Unchecked, and both admits checks then accept anything.
    if (publicKey().isEmpty()) {
        warrant.what = Unchecked;
        return warrant;
    }
    if (reply.statement.isEmpty() && reply.statementSignature.isEmpty()) {
        // A server that has not moved to statements yet, where the build still allows it.
        if (signatureAloneNow && !reply.signature.isEmpty()) {
            warrant.what = SignatureOnly;
            warrant.installerSignature = reply.signature;
        }
        // Here the kind can still be Unchecked, with no signature or without the build's consent,
        // and that counts as refused because a key is set.
        return warrant;
    }
    // A statement that is there but does not hold is never passed over for the older check.
    warrant.signedStatement =
        ReleaseStatement::verify(reply.statement, reply.statementSignature, publicKey());
    // A signature that fails, an unparsable text or an offer the statement does not back all leave
    // Unchecked, which is refused under a key. The reset keeps statement() and forced() from using
    // a statement that did not hold.
    if (warrant.signedStatement &&
        warrant.signedStatement->backsOffer(reply.currentText, CLIENT_VERSION, now))
        warrant.what = Statement;
    else
        warrant.signedStatement.reset();
    return warrant;
}

bool InstallerWarrant::forced(bool replySaysForced) const
{
    // A held statement overrides the reply, so a reply cannot make a signed non-forced release
    // forced, or the reverse.
    return signedStatement ? signedStatement->forced : replySaysForced;
}

bool InstallerWarrant::admitsName(const QString &name) const
{
    if (refused())
        return false;
    // signedStatement is dereferenced only for Statement, which forReply sets only once a
    // statement is present.
    return what != Statement || name == signedStatement->name;
}

bool InstallerWarrant::admitsInstaller(const QString &name, qint64 size, const QByteArray &sha256,
                                       bool signatureValid, qint64 now) const
{
    if (refused())
        return false;
    switch (what) {
    case Statement:
        return signedStatement->coversInstaller(name, size, sha256, now);
    case SignatureOnly:
        return signatureValid;
    default:
        // Only Unchecked without a key reaches this, since refused() returned earlier under a key.
        return true;
    }
}
