/*
 * Turns signed release text into a ReleaseStatement and checks it against an offer and a saved
 * file. verify checks the Ed25519 detached signature over the exact bytes with libsodium before
 * parse reads them, so every field believed is one that was signed. parse refuses anything
 * missing, mistyped or out of range rather than defaulting it. backsOffer judges the statement
 * when the reply arrives, and coversInstaller judges the saved file. Both require now to be before
 * expires.
 */
#include "update/releasestatement.h"

#include "update/installername.h"
#include "update/versionreply.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>

namespace
{
// Past this a JSON number is no longer an exact integer.
constexpr double LargestExactInteger = 9007199254740992.0;

// A whole number in 0 … 2^53, or -1.
qint64 wholeNumber(const QJsonValue &value)
{
    // QJsonValue keeps every number as a double, so an integer field arrives as one.
    if (!value.isDouble())
        return -1;
    const double number = value.toDouble();
    // The range test comes before any cast, and its negated form also catches NaN, so no
    // out-of-range double is ever converted. A fractional value such as 1.5 fails the round-trip
    // test because 1.5 != 1, and gives -1.
    if (!(number >= 0 && number <= LargestExactInteger) || number != static_cast<qint64>(number))
        return -1;
    return static_cast<qint64>(number);
}

bool isLowerHex(const QString &text)
{
    // An empty text passes; parse's length check of 64 rules that out. Upper-case digits fail, so
    // each hash has a single spelling.
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}
} // namespace

QString ReleaseStatement::clientProduct()
{
    return QStringLiteral("tarnix-client");
}

std::optional<ReleaseStatement> ReleaseStatement::parse(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue product = object.value(QLatin1String("product"));
    const QJsonValue version = object.value(QLatin1String("version"));
    const QJsonValue name = object.value(QLatin1String("name"));
    const QJsonValue sha256 = object.value(QLatin1String("sha256"));
    const QJsonValue forced = object.value(QLatin1String("forced"));
    // A missing key gives an undefined value, which fails these type checks.
    if (!product.isString() || !version.isString() || !name.isString() || !sha256.isString() ||
        !forced.isBool())
        return std::nullopt;

    ReleaseStatement statement;
    statement.product = product.toString();
    statement.version = version.toString();
    statement.name = name.toString();
    statement.forced = forced.toBool();
    // A missing, negative or fractional size or expires becomes -1 and is refused below.
    statement.size = wholeNumber(object.value(QLatin1String("size")));
    statement.expires = wholeNumber(object.value(QLatin1String("expires")));
    const QString hash = sha256.toString();
    // A name that clean would change is refused rather than cleaned, so the installer is saved
    // under exactly the signed name.
    if (statement.size < 0 || statement.expires < 0 || hash.size() != 64 || !isLowerHex(hash) ||
        VersionReply::versionNumber(statement.version) <= 0 ||
        !InstallerName::isPlainFileName(statement.name) ||
        InstallerName::clean(statement.name) != statement.name)
        return std::nullopt;
    // Sixty-four hex digits decode to the 32 raw bytes that coversInstaller compares with the
    // file's digest.
    statement.sha256 = QByteArray::fromHex(hash.toLatin1());
    return statement;
}

std::optional<ReleaseStatement> ReleaseStatement::verify(const QByteArray &text,
                                                         const QByteArray &signatureBase64,
                                                         const QByteArray &publicKeyBase64)
{
    // On bad base64 the decoding stops, and the result then fails the size checks below.
    const QByteArray signature =
        QByteArray::fromBase64(signatureBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray publicKey =
        QByteArray::fromBase64(publicKeyBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // sodium_init gives 0 or 1 on success and a negative value only when libsodium cannot be used.
    if (sodium_init() < 0 || signature.size() != crypto_sign_BYTES ||
        publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return std::nullopt;
    if (crypto_sign_verify_detached(
            reinterpret_cast<const unsigned char *>(signature.constData()),
            reinterpret_cast<const unsigned char *>(text.constData()),
            static_cast<unsigned long long>(text.size()),
            reinterpret_cast<const unsigned char *>(publicKey.constData())) != 0)
        return std::nullopt;
    // The text is parsed only after its signature holds.
    return parse(text);
}

bool ReleaseStatement::backsOffer(const QString &offeredVersion, double clientVersion,
                                  qint64 now) const
{
    // The version is compared as text: a statement for "1.07" does not back an offer written
    // "1.070". At now == expires the statement has lapsed.
    return product == clientProduct() && version == offeredVersion &&
           VersionReply::versionNumber(version) > clientVersion && now < expires;
}

bool ReleaseStatement::coversInstaller(const QString &fileName, qint64 fileSize,
                                       const QByteArray &fileSha256, qint64 now) const
{
    // Every test must pass: the file's name, its byte count and its 32-byte digest must all equal
    // the signed ones, and the statement must not have lapsed.
    return fileName == name && fileSize == size && fileSha256 == sha256 && now < expires;
}
