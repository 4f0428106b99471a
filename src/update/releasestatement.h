#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the holder of the update key says about one release: which installer, byte for byte,
// belongs to which version of which product, whether it must be installed, and until when the
// saying holds. The statement travels as its exact text beside the version reply, with an
// Ed25519 signature of that text; the client believes nothing else about an installer.
//
// The text is one JSON object with sorted keys and no blanks, as tarnix-sign writes it:
//   {"expires":1767225600,"forced":false,"name":"tarnix-setup-1.07.sh",
//    "product":"tarnix-client","sha256":"<64 hex digits>","size":52431,"version":"1.07"}
// expires is in seconds since 1970 (UTC).
struct ReleaseStatement {
    QString product;
    QString version;
    QString name;
    qint64 size = 0;
    QByteArray sha256; // 32 bytes
    bool forced = false;
    qint64 expires = 0;

    // The product every statement for this client names.
    static QString clientProduct();

    // The statement in text, whatever signs it; empty unless every field is there, of its
    // type and in its range.
    static std::optional<ReleaseStatement> parse(const QByteArray &text);

    // The statement in text when signatureBase64 is its valid signature under publicKeyBase64.
    static std::optional<ReleaseStatement> verify(const QByteArray &text,
                                                  const QByteArray &signatureBase64,
                                                  const QByteArray &publicKeyBase64);

    // Whether the statement stands behind an offer of offeredVersion (as the version reply
    // wrote it) to a client of clientVersion at the time now (seconds since 1970): this
    // client's product, that very version, above the client's own, not expired.
    bool backsOffer(const QString &offeredVersion, double clientVersion, qint64 now) const;

    // The last check before an installer runs: the file that was saved as fileName, size bytes
    // long with the SHA-256 sha256, is the installer this statement names, and the statement
    // still holds at now.
    bool coversInstaller(const QString &fileName, qint64 size, const QByteArray &sha256,
                         qint64 now) const;
};
