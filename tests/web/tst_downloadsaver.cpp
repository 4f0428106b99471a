/*
 * Tests how downloads get their file names and how DownloadSaver puts them on disk. Names come
 * from Content-Disposition or the address, and clashes get numbered. A download either ends as a
 * complete file reported by saved, or leaves nothing behind and, when it failed, reports failed
 * with its name. Replies come from a local HttpTestServer whose handler each test sets, and init
 * gives each test a fresh temporary folder. The saver writes a reply itself through save(), or
 * lets another writer fill a path handed out by reservePath() and then reported with finish().
 */
#include "support/files.h"
#include "support/httptestserver.h"
#include "web/downloadname.h"
#include "web/downloadsaver.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
// While it lives, no file of this process grows past limit bytes: a write beyond fails as it
// does on a full disk, instead of ending the process.
class FileSizeLimit
{
public:
    // Only the soft limit is lowered, so the destructor can raise it back; ignoring SIGXFSZ makes
    // a write past the limit fail with an error instead of the signal ending the process.
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = previous;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        // Restores both, so later tests can write files of any size again.
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    // The limits found on construction; only rlim_cur is changed while the object lives.
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};
} // namespace

class tst_DownloadSaver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void nameFromResponse_data();
    void nameFromResponse();
    void numberedName_data();
    void numberedName();

    void savesOrLeavesNothing_data();
    void savesOrLeavesNothing();
    void concurrentDownloadsOfOneNameKeepBoth();
    void unusableFolderFails();
    void goingAwayMidTransferLeavesNoFile_data();
    void goingAwayMidTransferLeavesNoFile();
    void fileWrittenByTheEngine_data();
    void fileWrittenByTheEngine();
    void plantedLinkIsNeverFollowed_data();
    void plantedLinkIsNeverFollowed();

private:
    QNetworkReply *get(const QString &path);
    QStringList files() const;

    // Shared by all tests; each test installs the handler it needs.
    HttpTestServer server;
    QNetworkAccessManager manager;
    QScopedPointer<QTemporaryDir> folder;
};

void tst_DownloadSaver::initTestCase()
{
    // The server listens once for the whole run.
    QVERIFY(server.listen());
}

void tst_DownloadSaver::init()
{
    // A fresh folder per test, so files() sees only what that test made; resetting deletes the
    // previous folder with its contents.
    folder.reset(new QTemporaryDir);
    QVERIFY(folder->isValid());
}

QNetworkReply *tst_DownloadSaver::get(const QString &path)
{
    return manager.get(QNetworkRequest(server.url(path)));
}

// Everything in the folder, hidden files included.
QStringList tst_DownloadSaver::files() const
{
    // Sorted by name so lists compare directly; hidden entries count so that a leftover partial
    // file would show up.
    return QDir(folder->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

void tst_DownloadSaver::nameFromResponse_data()
{
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");

    // A filename* name beats filename; a path keeps its last segment ("../../etc/passwd" gives
    // "passwd"), while a name with backslashes, "..", or a leading dot is refused and the
    // address's last segment is used instead; control, direction and zero-width characters are
    // dropped, blanks left at the end trimmed, and "download" is used when neither source yields a
    // name.
    const struct {
        const char *tag;
        const char *disposition;
        const char *url;
        const char *name;
    } cases[] = {
        {"quoted", "attachment; filename=\"report.pdf\"", "http://h/get?id=1", "report.pdf"},
        {"token", "attachment; filename=report.pdf", "http://h/x", "report.pdf"},
        {"quoted with semicolon and escaped quote", "attachment; filename=\"a;b\\\"c.txt\"",
         "http://h/x", "a;b\"c.txt"},
        {"extended wins over plain",
         "attachment; filename=\"fallback.txt\"; filename*=UTF-8''%E6%8A%A5%E5%91%8A.pdf",
         "http://h/x", "报告.pdf"},
        {"extended Latin-1", "attachment; filename*=iso-8859-1'en'r%E9sum%E9.txt", "http://h/x",
         "résumé.txt"},
        {"raw UTF-8 in plain", "attachment; filename=\"\xE6\x8A\xA5\xE5\x91\x8A.xlsx\"",
         "http://h/x", "报告.xlsx"},
        {"inline with a name", "inline; filename=\"page.html\"", "http://h/x", "page.html"},
        {"path cut to its last segment", "attachment; filename=\"../../etc/passwd\"", "http://h/x",
         "passwd"},
        {"backslashes refused, address used", "attachment; filename=\"..\\\\..\\\\evil.exe\"",
         "http://h/files/safe.bin", "safe.bin"},
        {"dot dot refused, address used", "attachment; filename=\"..\"", "http://h/f/a.txt",
         "a.txt"},
        {"hidden name refused, address used", "attachment; filename=.bashrc", "http://h/f/c.txt",
         "c.txt"},
        // Every character that could make the name show other than it is goes, one class a row.
        {"C0 control dropped", "attachment; filename=\"a\x01.txt\"", "http://h/f/b.txt", "a.txt"},
        {"DEL dropped", "attachment; filename=\"a\x7F.txt\"", "http://h/x", "a.txt"},
        {"C1 control dropped", "attachment; filename*=UTF-8''a%C2%85.txt", "http://h/x", "a.txt"},
        {"right-to-left override dropped", "attachment; filename*=UTF-8''invoice%E2%80%AEfdp.sh",
         "http://h/x", "invoicefdp.sh"},
        {"bidi embedding dropped", "attachment; filename*=UTF-8''a%E2%80%AAb%E2%80%ACc.txt",
         "http://h/x", "abc.txt"},
        {"bidi isolates dropped", "attachment; filename*=UTF-8''%E2%81%A7exe.%E2%81%A9txt",
         "http://h/x", "exe.txt"},
        {"zero-width space and joiners dropped",
         "attachment; filename*=UTF-8''a%E2%80%8Bb%E2%80%8Cc%E2%80%8Dd.txt", "http://h/x",
         "abcd.txt"},
        {"byte order mark dropped", "attachment; filename*=UTF-8''%EF%BB%BFa.txt", "http://h/x",
         "a.txt"},
        {"tag characters dropped", "attachment; filename*=UTF-8''a%F3%A0%81%81.txt", "http://h/x",
         "a.txt"},
        {"line separator dropped", "attachment; filename*=UTF-8''a%E2%80%A8b.txt", "http://h/x",
         "ab.txt"},
        {"raw override in the plain name dropped",
         "attachment; filename=\"invoice\xE2\x80\xAE"
         "fdp.sh\"",
         "http://h/x", "invoicefdp.sh"},
        {"blank behind a dropped character trimmed",
         "attachment; filename*=UTF-8''report.pdf%20%E2%80%8B", "http://h/x", "report.pdf"},
        {"nothing but format characters: address used",
         "attachment; filename*=UTF-8''%E2%80%AE%E2%80%8B", "http://h/f/c.txt", "c.txt"},
        {"override in the address dropped", "", "http://h/f/invoice%E2%80%AEfdp.sh",
         "invoicefdp.sh"},
        {"no header: address", "", "http://h/files/r%C3%A9sum%C3%A9.pdf?x=1", "résumé.pdf"},
        {"no name in header: address", "attachment", "http://h/files/data.csv", "data.csv"},
        {"nothing usable", "attachment", "http://h/files/", "download"},
    };
    // Addresses and expected names are read as UTF-8 because they hold non-ASCII text; the header
    // stays raw bytes, as it arrives.
    for (const auto &c : cases)
        QTest::newRow(c.tag) << QByteArray(c.disposition) << QString::fromUtf8(c.url)
                             << QString::fromUtf8(c.name);
}

void tst_DownloadSaver::nameFromResponse()
{
    QFETCH(QByteArray, disposition);
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(DownloadName::fromResponse(disposition, QUrl(url)), name);
}

void tst_DownloadSaver::numberedName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("numbered");

    // n counts from 0; "(n)" goes before the last extension, except that "src.tar.gz" keeps
    // ".tar.gz" together, and a name whose only dot leads it, like ".profile", takes the number at
    // its end.
    QTest::newRow("first keeps the name") << "report.pdf" << 0 << "report.pdf";
    QTest::newRow("before the extension") << "report.pdf" << 1 << "report (1).pdf";
    QTest::newRow("last extension only") << "my.report.pdf" << 2 << "my.report (2).pdf";
    QTest::newRow("compressed tar") << "src.tar.gz" << 1 << "src (1).tar.gz";
    QTest::newRow("no extension") << "README" << 3 << "README (3)";
    QTest::newRow("hidden file") << ".profile" << 1 << ".profile (1)";
}

void tst_DownloadSaver::numberedName()
{
    QFETCH(QString, name);
    QFETCH(int, n);
    QFETCH(QString, numbered);
    QCOMPARE(DownloadName::numbered(name, n), numbered);
}

void tst_DownloadSaver::savesOrLeavesNothing_data()
{
    // "404" sends an error status, "short" half the body and then a closed connection, "reset"
    // half and then a reset, and "disk full" a whole body that the file size limit cuts off.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("saved"); // empty when the download must fail

    QTest::newRow("saved") << "" << QStringList() << "report.pdf";
    QTest::newRow("never overwrites") << "" << QStringList{"report.pdf"} << "report (1).pdf";
    // The lowest free number is taken: (2) although (3) exists.
    QTest::newRow("takes the first free number")
        << "" << QStringList{"report.pdf", "report (1).pdf", "report (3).pdf"} << "report (2).pdf";
    QTest::newRow("HTTP error") << "404" << QStringList() << "";
    QTest::newRow("short body") << "short" << QStringList() << "";
    QTest::newRow("reset") << "reset" << QStringList() << "";
    QTest::newRow("reset, older file untouched") << "reset" << QStringList{"report.pdf"} << "";
    QTest::newRow("disk full, older file untouched")
        << "disk full" << QStringList{"report.pdf"} << "";
}

void tst_DownloadSaver::savesOrLeavesNothing()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, existing);
    QFETCH(QString, saved);

    // Each existing file holds "older", checked at the end to prove nothing was overwritten.
    for (const QString &name : existing) {
        QFile file(folder->filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("older");
    }
    const QByteArray body(300 * 1024, 'r');
    const QList<QPair<QByteArray, QByteArray>> headers = {
        {"Content-Type", "application/pdf"},
        {"Content-Disposition", "attachment; filename=\"report.pdf\""}};
    server.setHandler([&](const HttpTestServer::Request &, HttpTestServer::Response &response) {
        if (fault == "404") {
            response.send(404, "no such report", "text/plain", headers);
        } else if (fault.isEmpty() || fault == "disk full") {
            // Content-Type is passed as its own argument, so only the Content-Disposition header
            // is added.
            response.send(200, body, "application/pdf", headers.mid(1));
        } else {
            // The announced length is the whole body while only half is written, so the reply ends
            // 150 KiB short either way.
            response.sendHead(200, body.size(), headers);
            response.write(body.left(body.size() / 2));
            if (fault == "short")
                response.close();
            else
                response.reset();
        }
    });

    DownloadSaver saver;
    saver.setDirectory(folder->path());
    QSignalSpy savedSpy(&saver, &DownloadSaver::saved);
    QSignalSpy failedSpy(&saver, &DownloadSaver::failed);
    {
        // A third of the body fits on the disk.
        std::optional<FileSizeLimit> fullDisk;
        // A third of the 307200-byte body is 102400 bytes, so writing fails partway through.
        if (fault == "disk full")
            fullDisk.emplace(body.size() / 3);
        saver.save(get("/export?id=7"));
        // Exactly one of saved or failed must fire; the limit ends with this block, before the
        // checks below run.
        QTRY_COMPARE(savedSpy.count() + failedSpy.count(), 1);
    }
    // A finished download, saved or failed, no longer counts as running.
    QCOMPARE(saver.running(), 0);

    QStringList expected = existing;
    if (saved.isEmpty()) {
        // failed carries the name the download would have had, saved carries the full path.
        QCOMPARE(failedSpy.at(0).at(0).toString(), QString("report.pdf"));
    } else {
        QCOMPARE(savedSpy.at(0).at(0).toString(), folder->filePath(saved));
        QCOMPARE(readFile(folder->filePath(saved)), body);
        expected.append(saved);
    }
    expected.sort();
    // On failure the folder holds exactly the files from before: no partial file, hidden or not.
    QCOMPARE(files(), expected);
    for (const QString &name : existing)
        QCOMPARE(readFile(folder->filePath(name)), QByteArray("older"));
}

void tst_DownloadSaver::concurrentDownloadsOfOneNameKeepBoth()
{
    // Both are held open until both have started, so they run side by side.
    QList<HttpTestServer::Response> waiting;
    // Each request gets 4 bytes: the last two characters of its target ("?a" or "?b") and "..",
    // matching the announced length.
    server.setHandler([&](const HttpTestServer::Request &request, HttpTestServer::Response &r) {
        r.sendHead(200, 4, {{"Content-Disposition", "attachment; filename=same.txt"}});
        r.write(request.target.right(2) + "..");
        waiting.append(r);
        // Neither response completes until both requests are in, so both downloads are running
        // when they finish.
        if (waiting.size() == 2) {
            for (auto &each : waiting)
                each.close();
        }
    });
    DownloadSaver saver;
    saver.setDirectory(folder->path());
    QSignalSpy savedSpy(&saver, &DownloadSaver::saved);
    saver.save(get("/f?a"));
    saver.save(get("/f?b"));
    // Both count as running straight after save(), before any data arrives.
    QCOMPARE(saver.running(), 2);
    QTRY_COMPARE(savedSpy.count(), 2);
    QCOMPARE(files(), QStringList({"same (1).txt", "same.txt"}));
    // Which download gets the plain name is not fixed, so the contents are compared as a set.
    QSet<QByteArray> contents{readFile(folder->filePath("same.txt")),
                              readFile(folder->filePath("same (1).txt"))};
    QCOMPARE(contents, QSet<QByteArray>({"?a..", "?b.."}));
}

void tst_DownloadSaver::unusableFolderFails()
{
    server.setHandler([&](const HttpTestServer::Request &, HttpTestServer::Response &response) {
        response.send(200, "cells", "text/csv",
                      {{"Content-Disposition", "attachment; filename=sheet.csv"}});
    });
    // A plain file where a folder would be, so the download folder below it can never be created.
    QFile blocker(folder->filePath("not-a-folder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DownloadSaver saver;
    saver.setDirectory(blocker.fileName() + "/Downloads");
    QSignalSpy failedSpy(&saver, &DownloadSaver::failed);
    saver.save(get("/files/sheet.csv"));
    // No QTRY: the failure is reported during save() itself, before the event loop runs.
    QCOMPARE(failedSpy.count(), 1);
    QCOMPARE(failedSpy.at(0).at(0).toString(), QString("sheet.csv"));
    QCOMPARE(saver.running(), 0);
    // reservePath gives an empty path for an unusable folder and reports the name through failed
    // as well.
    QCOMPARE(saver.reservePath("sheet.csv"), QString());
    QCOMPARE(failedSpy.count(), 2);
    QCOMPARE(files(), QStringList{"not-a-folder"});
}

// Files of the folder that this process holds open, named or not yet named.
static int openInFolder(const QString &folder)
{
    int count = 0;
    const QDir fds("/proc/self/fd");
    // Each entry is a link to what one descriptor refers to; QDir::System also lists links whose
    // target does not resolve, which covers files without a name yet.
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
        if (QFile::symLinkTarget(fds.filePath(fd)).startsWith(folder + "/"))
            ++count;
    }
    return count;
}

void tst_DownloadSaver::goingAwayMidTransferLeavesNoFile_data()
{
    QTest::addColumn<bool>("managerFirst");
    QTest::newRow("saver goes") << false;
    // As when the client quits: the pages' network manager was made, and goes, first.
    QTest::newRow("network manager goes, then the saver") << true;
}

void tst_DownloadSaver::goingAwayMidTransferLeavesNoFile()
{
    QFETCH(bool, managerFirst);
    int sent = 0;
    server.setHandler([&](const HttpTestServer::Request &, HttpTestServer::Response &response) {
        // Announces a million bytes but sends a tenth and then nothing more, so the transfer stays
        // open midway.
        response.sendHead(200, 1000000, {{"Content-Disposition", "attachment; filename=big.bin"}});
        response.write(QByteArray(100000, 'b'));
        sent = 100000;
    });
    auto *network = new QNetworkAccessManager;
    {
        DownloadSaver saver;
        saver.setDirectory(folder->path());
        QSignalSpy failedSpy(&saver, &DownloadSaver::failed);
        saver.save(network->get(QNetworkRequest(server.url("/big"))));
        QTRY_COMPARE(sent, 100000);
        // Waits until the saver has created its file and written into it, so there is something to
        // clean up.
        QTRY_VERIFY(!files().isEmpty() && QFileInfo(folder->filePath(files().at(0))).size() > 0);
        // Exactly one descriptor is open in the folder: the file being written.
        QCOMPARE(openInFolder(folder->path()), 1);
        QCOMPARE(saver.running(), 1);
        if (managerFirst) {
            // The manager's replies are its children and go with it; the saver must then remove
            // its file and stop counting the download at once.
            delete network;
            network = nullptr;
            QCOMPARE(files(), QStringList());
            QCOMPARE(saver.running(), 0);
        }
        // Being torn down is not reported as a failure, in either order.
        QCOMPARE(failedSpy.count(), 0);
    }
    // Deletes the manager in the other row; deleting nullptr does nothing.
    delete network;
    QCOMPARE(files(), QStringList());
    // Nothing is left open either, so the saver closed its file as well as removing it.
    QCOMPARE(openInFolder(folder->path()), 0);
}

void tst_DownloadSaver::fileWrittenByTheEngine_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("complete") << "complete";
    // An engine that breaks off keeps its partial data under an ending of its own.
    QTest::newRow("interrupted") << "interrupted";
    QTest::newRow("saver goes while the engine writes") << "saver goes";
}

void tst_DownloadSaver::fileWrittenByTheEngine()
{
    QFETCH(QString, end);
    QScopedPointer<DownloadSaver> saver(new DownloadSaver);
    // The folder does not exist yet; reservePath creates it.
    saver->setDirectory(folder->path() + "/made/on/demand");
    const QDir made(saver->directory());
    QSignalSpy savedSpy(saver.data(), &DownloadSaver::saved);
    QSignalSpy failedSpy(saver.data(), &DownloadSaver::failed);
    // The path is reserved but the file is not made, and running counts the reservation.
    const QString path = saver->reservePath("sheet.xlsx");
    QVERIFY(!path.isEmpty());
    QVERIFY(!QFile::exists(path));
    // A complete engine writes the reserved path; otherwise its partial data lies under that path
    // plus ".download".
    QFile engineFile(end == "complete" ? path : path + ".download");
    QVERIFY(engineFile.open(QIODevice::WriteOnly));
    engineFile.write("cells");
    engineFile.close();
    // A file of someone else with a similar name, which cleanup must leave alone.
    QFile neighbour(made.filePath(".download-other.part.download"));
    QVERIFY(neighbour.open(QIODevice::WriteOnly));
    neighbour.close();
    QCOMPARE(saver->running(), 1);

    if (end == "saver goes") {
        // Destroys the saver while the reservation is still open.
        saver.reset();
    } else {
        saver->finish(path, end == "complete");
        QCOMPARE(saver->running(), 0);
    }
    QStringList left = made.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // section('/', -1) takes the file name; removeOne fails the test if the neighbour was deleted.
    QVERIFY(left.removeOne(neighbour.fileName().section('/', -1)));
    if (end == "complete") {
        QCOMPARE(savedSpy.count(), 1);
        QCOMPARE(left, QStringList{"sheet.xlsx"});
        QCOMPARE(readFile(made.filePath("sheet.xlsx")), QByteArray("cells"));
    } else {
        // An interrupted download is reported failed with its name; a saver going away reports
        // nothing.
        QCOMPARE(failedSpy.count(), end == "interrupted" ? 1 : 0);
        if (end == "interrupted")
            QCOMPARE(failedSpy.at(0).at(0).toString(), QString("sheet.xlsx"));
        // Neither the reserved name nor the ".download" file remains.
        QCOMPARE(left, QStringList());
    }
}

void tst_DownloadSaver::plantedLinkIsNeverFollowed_data()
{
    QTest::addColumn<QString>("writer"); // "saver" writes the reply, "engine" a reserved path
    QTest::addColumn<bool>("dangling");

    QTest::newRow("saver, dangling link") << "saver" << true;
    QTest::newRow("saver, link to a file") << "saver" << false;
    QTest::newRow("engine, dangling link") << "engine" << true;
    QTest::newRow("engine, link to a file") << "engine" << false;
}

// In a download folder that another user may write, that user has put a link at the name the
// download will get, to a file of ours or to a name where nothing is yet. The download takes
// the next free name; the link and what it leads to stay as they were.
void tst_DownloadSaver::plantedLinkIsNeverFollowed()
{
    QFETCH(QString, writer);
    QFETCH(bool, dangling);

    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString target = elsewhere.filePath(dangling ? "created-through-the-link" : "precious");
    if (!dangling) {
        QFile precious(target);
        QVERIFY(precious.open(QIODevice::WriteOnly));
        precious.write("precious");
    }
    // The Qt permission flags 0x7777 give read, write and execute to owner, user, group and
    // others, so any user may write the folder.
    QVERIFY(QFile::setPermissions(folder->path(), QFileDevice::Permissions(0x7777)));
    const QString link = folder->filePath("report.pdf");
    QVERIFY(QFile::link(target, link));
    // When run as root, the link is handed to another owner, so it is not a link of the process's
    // own user.
    if (::getuid() == 0)
        QCOMPARE(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);

    const QByteArray body(100 * 1024, 'r');
    DownloadSaver saver;
    saver.setDirectory(folder->path());
    QSignalSpy savedSpy(&saver, &DownloadSaver::saved);
    // "saver" writes the reply through save(); "engine" writes a reserved path itself and reports
    // it with finish().
    if (writer == "saver") {
        server.setHandler([&](const HttpTestServer::Request &, HttpTestServer::Response &r) {
            r.send(200, body, "application/pdf",
                   {{"Content-Disposition", "attachment; filename=\"report.pdf\""}});
        });
        saver.save(get("/report"));
    } else {
        const QString path = saver.reservePath("report.pdf");
        QVERIFY(!path.isEmpty());
        QFile engineFile(path);
        QVERIFY(engineFile.open(QIODevice::WriteOnly));
        engineFile.write(body);
        engineFile.close();
        saver.finish(path, true);
    }
    QTRY_COMPARE(savedSpy.count(), 1);
    // report.pdf is taken by the link, so the download lands at report (1).pdf.
    QCOMPARE(savedSpy.at(0).at(0).toString(), folder->filePath("report (1).pdf"));
    QCOMPARE(readFile(folder->filePath("report (1).pdf")), body);
    // The link still points where it did, and its target was neither made nor changed.
    QCOMPARE(QFile::symLinkTarget(link), target);
    if (dangling)
        QVERIFY(!QFileInfo::exists(target));
    else
        QCOMPARE(readFile(target), QByteArray("precious"));
    // QDir::System lists the dangling link too: the folder holds the link and the download,
    // nothing else.
    QCOMPARE(QDir(folder->path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList({"report (1).pdf", "report.pdf"}));
}

QTEST_MAIN(tst_DownloadSaver)
#include "tst_downloadsaver.moc"
