/*
 * Checks SignatureVerifier::verifyFile against signatures made by the external signing tool.
 * initTestCase makes one key pair in a temporary directory. Each row writes the content to sign
 * and the file to check as two files, signs the first, may alter the signature or the key, and
 * compares verifyFile's verdict with the row's. Changed or cut-short content is caught this way as
 * well as bad signatures.
 */
#include "update/signatureverifier.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Signs with the real signing tool, so the tool and the client are checked against each other.
class tst_SignatureVerifier : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void verify_data();
    void verify();

private:
    // Gives an empty array on a timeout or a non-zero exit, otherwise the tool's trimmed standard
    // output; callers take empty as failure.
    QByteArray run(const QStringList &args);
    QByteArray sign(const QString &file);
    QString write(const QString &name, const QByteArray &content);

    QTemporaryDir dir;
    QByteArray publicKey;
};

QByteArray tst_SignatureVerifier::run(const QStringList &args)
{
    QProcess tool;
    tool.start(TARNIX_SIGN_TOOL, args);
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return {};
    return tool.readAllStandardOutput().trimmed();
}

// Signs with the update.key that keygen wrote into dir, whose public half is publicKey.
QByteArray tst_SignatureVerifier::sign(const QString &file)
{
    return run({"sign", dir.filePath("update.key"), file});
}

// Gives an empty path when the file cannot be opened or not all bytes are written, which verify
// checks.
QString tst_SignatureVerifier::write(const QString &name, const QByteArray &content)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return {};
    return file.fileName();
}

void tst_SignatureVerifier::initTestCase()
{
    QVERIFY(dir.isValid());
    // The tool prints the public key as base64; it must decode to 32 bytes.
    publicKey = run({"keygen", dir.path()});
    QCOMPARE(QByteArray::fromBase64(publicKey).size(), 32);
}

void tst_SignatureVerifier::verify_data()
{
    QTest::addColumn<QByteArray>("signedContent");
    QTest::addColumn<QByteArray>("fileContent");
    QTest::addColumn<QString>("tamper"); // what is done to the signature or key
    QTest::addColumn<bool>("valid");

    const QByteArray script = "#!/bin/sh\necho installed\n";
    // Three MiB and 17 bytes, so the file cannot be read in a single small read and its length is
    // not a round multiple of one.
    QByteArray large(3 * 1024 * 1024 + 17, 'x');
    QTest::newRow("signed file") << script << script << "" << true;
    // An empty file signed for must still verify.
    QTest::newRow("empty file") << QByteArray() << QByteArray() << "" << true;
    QTest::newRow("file larger than one read") << large << large << "" << true;
    QTest::newRow("file changed after signing") << script << script + "rm -rf ~\n"
                                                << "" << false;
    // Dropping only the last byte must be enough to fail.
    QTest::newRow("file cut short") << large << large.left(large.size() - 1) << "" << false;
    QTest::newRow("signature bit flipped") << script << script << "flip" << false;
    QTest::newRow("signature missing") << script << script << "empty" << false;
    QTest::newRow("signature not base64") << script << script << "garbage" << false;
    QTest::newRow("signature too short") << script << script << "short" << false;
    QTest::newRow("other key") << script << script << "otherkey" << false;
    QTest::newRow("no key") << script << script << "nokey" << false;
}

void tst_SignatureVerifier::verify()
{
    QFETCH(QByteArray, signedContent);
    QFETCH(QByteArray, fileContent);
    QFETCH(QString, tamper);
    QFETCH(bool, valid);

    const QString signedPath = write("signed.bin", signedContent);
    // The signature covers signed.bin; verification below runs on installer.bin, which differs
    // only in the rows that want it to.
    QByteArray signature = sign(signedPath);
    QVERIFY(!signature.isEmpty());
    const QString path = write("installer.bin", fileContent);
    QVERIFY(!path.isEmpty());

    QByteArray key = publicKey;
    if (tamper == "flip") {
        QByteArray raw = QByteArray::fromBase64(signature);
        // Flips the lowest bit of raw byte 5, leaving the length and base64 form valid.
        raw[5] = raw[5] ^ 0x01;
        signature = raw.toBase64();
    } else if (tamper == "empty") {
        signature.clear();
    } else if (tamper == "garbage") {
        signature = "not*base64!";
    } else if (tamper == "short") {
        // Cut to its first 63 raw bytes and encoded again, so it is still valid base64.
        signature = QByteArray::fromBase64(signature).left(63).toBase64();
    } else if (tamper == "otherkey") {
        // Only the public key of this second pair is used; its private key never signs anything.
        QTemporaryDir other;
        QProcess tool;
        tool.start(TARNIX_SIGN_TOOL, {"keygen", other.path()});
        QVERIFY(tool.waitForFinished(10000));
        key = tool.readAllStandardOutput().trimmed();
    } else if (tamper == "nokey") {
        // An empty key must fail even with a genuine signature.
        key.clear();
    }
    QCOMPARE(SignatureVerifier::verifyFile(path, signature, key), valid);
}

QTEST_MAIN(tst_SignatureVerifier)
#include "tst_signatureverifier.moc"
