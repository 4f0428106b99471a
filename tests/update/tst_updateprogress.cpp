#include "core/endpoints.h"
#include "core/globals.h"
#include "dialogs/msgdialog.h"
#include "mainwin/mainwin.h"
#include "support/downloadwindows.h"
#include "support/files.h"
#include "support/httptestserver.h"
#include "support/scratchdir.h"
#include "update/installerwarrant.h"
#include "update/updateprogress.h"
#include "update/versionreply.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A harmless installer: it only notes how it was started, in the directory it was started in.
QByteArray installerScript()
{
    return paddedScript("printf '%s %s' \"$#\" \"$0\" > installer-ran");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList filesHere()
{
    return QDir::current().entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Runs the rest of a test as an ordinary user when the tests run as root, for whom no file is
// read-only. Root stays the saved user id, to come back to; the working directory is given to
// that user.
class OrdinaryUser
{
public:
    OrdinaryUser()
    {
        if (geteuid() != 0)
            return;
        active = chown(".", Nobody, Nobody) == 0 && setresgid(Nobody, Nobody, 0) == 0 &&
                 setresuid(Nobody, Nobody, 0) == 0;
    }
    ~OrdinaryUser()
    {
        if (active && (setresuid(0, 0, 0) != 0 || setresgid(0, 0, 0) != 0))
            qFatal("cannot become root again");
    }
    bool failed() const { return getuid() == 0 && !active; }

private:
    static constexpr uid_t Nobody = 65534;
    bool active = false;
};

// Counts the events of one type that reach the objects it filters: close events are how the
// main window sees exitApp close every window.
class EventCounter : public QObject
{
public:
    explicit EventCounter(QEvent::Type type) : type(type) {}
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == type)
            ++count;
        return false;
    }

private:
    QEvent::Type type;
};
} // namespace

class tst_UpdateProgress : public QObject
{
    Q_OBJECT

private slots:
    void installerComesOnlyFromItsHosts_data();
    void installerComesOnlyFromItsHosts();
    void initTestCase();
    void init();
    void cleanup();
    void completeDownloadIsStartedAndEndsTheProgram_data();
    void completeDownloadIsStartedAndEndsTheProgram();
    void failedDownloadIsDiscarded_data();
    void failedDownloadIsDiscarded();
    void noFirstDataTimesOutAndAbortsTheRequest();
    void stallAfterFirstDataDoesNotTimeOut();
    void whateverHoldsTheNameIsReplaced_data();
    void whateverHoldsTheNameIsReplaced();
    void nothingIsSyncedOnTheGuiThread();
    void installerStartsWhileTheGuiThreadIsBusy();
    void installerThatCannotStartIsReported_data();
    void installerThatCannotStartIsReported();
    void forcedDownloadSaysWhenItEndsWithoutItsInstaller_data();
    void forcedDownloadSaysWhenItEndsWithoutItsInstaller();
    void cancelAbortsAndDiscards_data();
    void cancelAbortsAndDiscards();
    void refusedTargetIsReportedWithoutRequest_data();
    void refusedTargetIsReportedWithoutRequest();
    void progressIsScaledIntoIntRange_data();
    void progressIsScaledIntoIntRange();
    void burstOfProgressRepaintsTheBarOnce();
    void brokenTransferResumesTheSameFileOnly_data();
    void brokenTransferResumesTheSameFileOnly();

private:
    struct Outcome {
        bool programEnded = false; // exitApp closed the windows and ended the event loop
        QStringList shown;
        QList<bool> forcedRunning; // what forcedDownloadRunning said, in order
    };
    // Runs one download from a main window's event loop, the way the update dialog does,
    // until the program ends or the download dialog has closed again.
    Outcome download(const QString &path, bool cancellable,
                     std::function<void(UpdateProgress *)> whileShown = {});

    HttpTestServer server;
    HttpTestServer::Handler serve;
    QList<HttpTestServer::Response> held;
    std::optional<ScratchDir> workDir;
    int firstDataTimeoutMs = 5000;
    // The update key and the offer's release statement of the next download, as tarnix-sign
    // printed it; empty: unsigned.
    QByteArray publicKey;
    QByteArray statement;
    QTemporaryDir keys;
};

void tst_UpdateProgress::initTestCase()
{
    QVERIFY(keys.isValid());
    QVERIFY(server.listen());
    server.setHandler([this](const HttpTestServer::Request &request,
                             HttpTestServer::Response &response) { serve(request, response); });
}

void tst_UpdateProgress::init()
{
    held.clear();
    firstDataTimeoutMs = 5000;
    publicKey.clear();
    statement.clear();
    workDir.emplace();
    QVERIFY(workDir->isValid());
}

void tst_UpdateProgress::cleanup()
{
    InstallerWarrant::restoreBuildSettings();
    workDir.reset();
}

tst_UpdateProgress::Outcome
tst_UpdateProgress::download(const QString &path, bool cancellable,
                             std::function<void(UpdateProgress *)> whileShown)
{
    Outcome outcome;
    DownloadWindows windows;
    EventCounter closes(QEvent::Close);
    windows.mainWin.installEventFilter(&closes);
    UpdateProgress *progress = windows.progress;
    progress->setFirstDataTimeout(firstDataTimeoutMs);
    connect(progress, &UpdateProgress::forcedDownloadRunning,
            [&outcome](bool running) { outcome.forcedRunning.append(running); });
    InstallerWarrant warrant;
    if (!publicKey.isEmpty()) {
        InstallerWarrant::setPublicKey(publicKey);
        const QJsonObject members = QJsonDocument::fromJson(statement).object();
        VersionReply offer;
        offer.currentText = "1.07";
        offer.statement = members.value("release_statement").toString().toUtf8();
        offer.statementSignature = members.value("release_signature").toString().toLatin1();
        warrant = InstallerWarrant::forReply(offer, QDateTime::currentSecsSinceEpoch());
    }
    windows.recorder.onShown = [&](QDialog *dialog) {
        if (dialog == progress) {
            if (whileShown)
                whileShown(progress);
        } else {
            QTest::mouseClick(dialog->findChild<QPushButton *>("msg_btn"), Qt::LeftButton);
        }
    };

    // Ends a run that neither finishes nor fails, so that the test reports instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(30000);

    QTimer::singleShot(0, progress, [&] {
        progress->setUpdateInfo(server.url(path).toString(), "1.07", cancellable, warrant);
        progress->execDownload();
        if (closes.count == 0)
            QCoreApplication::exit(7);
    });
    const int result = QCoreApplication::exec();

    outcome.programEnded = result == 0 && closes.count > 0;
    outcome.shown = windows.recorder.shown;
    if (result == 99)
        qWarning("the download neither finished nor failed");
    return outcome;
}

void tst_UpdateProgress::completeDownloadIsStartedAndEndsTheProgram_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("cancellable");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("dialog");

    QTest::newRow("optional") << "/files/setup.sh" << true << "setup.sh"
                              << "progress bar@280 cancel 正在下载V1.07";
    QTest::newRow("forced") << "/files/setup.sh" << false << "setup.sh"
                            << "progress bar@360 正在下载V1.07";
    QTest::newRow("blank in the file name") << "/files/my%20setup.sh" << true << "my setup.sh"
                                            << "progress bar@280 cancel 正在下载V1.07";
    QTest::newRow("redirected to the file") << "/moved/setup.sh" << true << "setup.sh"
                                            << "progress bar@280 cancel 正在下载V1.07";
}

void tst_UpdateProgress::completeDownloadIsStartedAndEndsTheProgram()
{
    QFETCH(QString, path);
    QFETCH(bool, cancellable);
    QFETCH(QString, saved);
    QFETCH(QString, dialog);

    const QByteArray script = installerScript();
    QList<QHash<QByteArray, QByteArray>> headers;
    serve = [&](const HttpTestServer::Request &request, HttpTestServer::Response &response) {
        headers.append(request.headers);
        // A compressed body would hide whether all of it arrived.
        if (request.headers.value("accept-encoding") != "identity")
            response.send(406, "identity only");
        else if (request.target.startsWith("/moved/"))
            response.send(302, "", "text/plain",
                          {{"Location", server.url("/files/setup.sh").toEncoded()}});
        else
            response.send(200, script, "application/octet-stream");
    };
    writeFile(saved, "an older installer");
    writeFile(".tarnix-download-x1", "left behind by a download that was killed");

    QTest::ignoreMessage(QtDebugMsg, "start loading");
    const Outcome outcome = download(path, cancellable);

    QVERIFY(outcome.programEnded);
    QCOMPARE(outcome.shown, QStringList{dialog});
    QCOMPARE(readFile(saved), script);
    // Started as one program, without arguments, whatever blanks its name holds.
    QTRY_COMPARE(readFile("installer-ran"), QByteArray("0 ./" + saved.toUtf8()));
    QCOMPARE(filesHere(), QStringList({"installer-ran", saved}));
    // A plain GET that a company cache may answer from its store.
    QVERIFY(!headers.isEmpty());
    for (const auto &sent : headers) {
        for (const QByteArray name : {"cache-control", "pragma", "cookie", "range"})
            QVERIFY2(!sent.contains(name), name.constData());
    }
    QVERIFY(!server.requests().last().contains('?'));
}

void tst_UpdateProgress::failedDownloadIsDiscarded_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("404") << "404";
    QTest::newRow("500") << "500";
    QTest::newRow("300, not a redirect Qt follows") << "300";
    QTest::newRow("reset mid-body") << "reset";
    QTest::newRow("body shorter than its Content-Length") << "short";
}

void tst_UpdateProgress::failedDownloadIsDiscarded()
{
    QFETCH(QString, failure);

    const QByteArray script = installerScript();
    serve = [&](const HttpTestServer::Request &, HttpTestServer::Response &response) {
        if (failure == "404" || failure == "500" || failure == "300") {
            // An error page that would run as a script if it were taken for the installer.
            response.send(failure.toInt(), script, "text/html");
        } else {
            response.sendHead(200, script.size());
            response.write(script.left(script.size() / 2));
            if (failure == "reset")
                response.reset();
            else
                response.close();
        }
    };
    writeFile("setup.sh", "an older installer");

    const Outcome outcome = download("/files/setup.sh", true);

    QVERIFY(!outcome.programEnded);
    QCOMPARE(outcome.shown, QStringList({"progress bar@280 cancel 正在下载V1.07",
                                         "msg 2 下载失败，请稍后再试！"}));
    QCOMPARE(filesHere(), QStringList{"setup.sh"});
    QCOMPARE(readFile("setup.sh"), QByteArray("an older installer"));
}

void tst_UpdateProgress::noFirstDataTimesOutAndAbortsTheRequest()
{
    firstDataTimeoutMs = 300;
    serve = [&](const HttpTestServer::Request &, HttpTestServer::Response &response) {
        held.append(response);
    };

    QTest::ignoreMessage(QtDebugMsg, "start loading");
    QTest::ignoreMessage(QtDebugMsg, "handleTimeout");
    const Outcome outcome = download("/files/setup.sh", false);

    QVERIFY(!outcome.programEnded);
    // The time-out alone is reported, not also the failure of the aborted transfer.
    QCOMPARE(outcome.shown,
             QStringList({"progress bar@360 正在下载V1.07", "msg 2 连接超时，请稍后再试！"}));
    QCOMPARE(held.size(), 1);
    QTRY_VERIFY(!held.first().alive());
    QCOMPARE(filesHere(), QStringList());
}

void tst_UpdateProgress::stallAfterFirstDataDoesNotTimeOut()
{
    firstDataTimeoutMs = 1500;
    const QByteArray script = installerScript();
    serve = [&](const HttpTestServer::Request &, HttpTestServer::Response &response) {
        response.sendHead(200, script.size());
        response.write(script.left(100));
        // The rest follows well after the first-data limit has passed.
        QTimer::singleShot(2 * firstDataTimeoutMs, response.connection(), [response, script] {
            HttpTestServer::Response rest = response;
            rest.write(script.mid(100));
            rest.close();
        });
    };

    const Outcome outcome = download("/files/setup.sh", true);

    QVERIFY(outcome.programEnded);
    QCOMPARE(outcome.shown, QStringList{"progress bar@280 cancel 正在下载V1.07"});
    QCOMPARE(readFile("setup.sh"), script);
    QTRY_COMPARE(readFile("installer-ran"), QByteArray("0 ./setup.sh"));
}

void tst_UpdateProgress::whateverHoldsTheNameIsReplaced_data()
{
    QTest::addColumn<QString>("there"); // what is at the installer's name before the download

    QTest::newRow("an older installer") << "file";
    QTest::newRow("a read-only older installer") << "read-only file";
    QTest::newRow("a link to a file elsewhere") << "link";
    QTest::newRow("a dangling link") << "dangling link";
    QTest::newRow("a FIFO") << "fifo";
}

void tst_UpdateProgress::whateverHoldsTheNameIsReplaced()
{
    QFETCH(QString, there);

    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString outside = elsewhere.filePath("outside");
    writeFile(outside, "not to be touched");
    const QFile::Permissions outsidePermissions = QFile::permissions(outside);

    if (there == "file" || there == "read-only file")
        writeFile("setup.sh", "an older installer");
    if (there == "read-only file")
        QVERIFY(QFile::setPermissions("setup.sh", QFile::ReadOwner | QFile::ReadGroup));
    if (there == "link")
        QVERIFY(QFile::link(outside, "setup.sh"));
    if (there == "dangling link")
        QVERIFY(QFile::link(elsewhere.filePath("missing"), "setup.sh"));
    if (there == "fifo")
        QCOMPARE(mkfifo("setup.sh", 0600), 0);

    const QByteArray script = installerScript();
    serve = [&](const HttpTestServer::Request &, HttpTestServer::Response &response) {
        response.send(200, script, "application/octet-stream");
    };
    Outcome outcome;
    {
        OrdinaryUser user;
        QVERIFY(!user.failed());
        outcome = download("/files/setup.sh", true);
    }

    QVERIFY(outcome.programEnded);
    const QFileInfo saved("setup.sh");
    QVERIFY(saved.isFile() && !saved.isSymLink());
    QCOMPARE(readFile("setup.sh"), script);
    QTRY_COMPARE(readFile("installer-ran"), QByteArray("0 ./setup.sh"));
    QCOMPARE(readFile(outside), QByteArray("not to be touched"));
    QCOMPARE(QFile::permissions(outside), outsidePermissions);
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{"outside"});
}

void tst_UpdateProgress::nothingIsSyncedOnTheGuiThread()
{
    // A sync of a large installer blocks the window for a noticeable time, so none is made
    // there: the complete download runs again, traced, in a process of its own.
    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty())
        QSKIP("strace is not installed");
    QProcess traced;
    traced.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // LeakSanitizer refuses to run under a tracer, in the sanitizer build of the tests.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ASAN_OPTIONS",
                       environment.value("ASAN_OPTIONS") + QStringLiteral(":detect_leaks=0"));
    traced.setProcessEnvironment(environment);
    traced.start(strace, {"-f", "-qq", "-y", "-o", "trace", "-e",
                          "trace=execve,fsync,fdatasync,sync_file_range",
                          QCoreApplication::applicationFilePath(),
                          "completeDownloadIsStartedAndEndsTheProgram:optional"});
    QVERIFY(traced.waitForFinished(60000));
    const QList<QByteArray> lines = readFile("trace").split('\n');
    if (!lines.first().contains("execve("))
        QSKIP("strace cannot trace here");
    QCOMPARE(traced.exitCode(), 0);

    // The first line is the test program's own start; its process id is its GUI thread's.
    const QByteArray gui = lines.first().left(lines.first().indexOf(' ') + 1);
    QByteArrayList syncs;
    for (const QByteArray &line : lines) {
        if (line.startsWith(gui) && line.contains("sync") &&
            (line.contains("setup.sh") || line.contains(".tarnix-download")))
            syncs.append(line);
    }
    QCOMPARE(syncs, QByteArrayList());
}

void tst_UpdateProgress::installerStartsWhileTheGuiThreadIsBusy()
{
    // A forced update is clicked the moment its dialog shows, while the page behind it still
    // loads on the GUI thread: the installer must not wait for that thread. The GUI thread is
    // kept busy from the moment the whole installer has been sent.
    const QByteArray script = installerScript();
    bool ranWhileBusy = false;
    serve = [&](const HttpTestServer::Request &, HttpTestServer::Response &response) {
        response.send(200, script, "application/octet-stream");
        QElapsedTimer busy;
        busy.start();
        while (!ranWhileBusy && busy.elapsed() < 20000) {
            QThread::msleep(20);
            ranWhileBusy = readFile("installer-ran") == "0 ./setup.sh";
        }
    };
    QTest::ignoreMessage(QtDebugMsg, "start loading");
    const Outcome outcome = download("/files/setup.sh", false);
    QVERIFY(ranWhileBusy);
    QVERIFY(outcome.programEnded);
    QCOMPARE(filesHere(), QStringList({"installer-ran", "setup.sh"}));
}

void tst_UpdateProgress::installerThatCannotStartIsReported_data()
{
    QTest::addColumn<QByteArray>("installer");

    QTest::newRow("not an executable format") << QByteArray("just some text\n");
    QTest::newRow("missing interpreter") << QByteArray("#!/nonexistent/interpreter\nexit 0\n");
}

void tst_UpdateProgress::installerThatCannotStartIsReported()
{
    QFETCH(QByteArray, installer);

    serve = [&](const HttpTestServer::Request &, HttpTestServer::Response &response) {
        response.send(200, installer, "application/octet-stream");
    };

    // Markup in the name is shown as it is.
    const Outcome outcome = download("/files/%3Cb%3Esetup.sh", true);

    QVERIFY(!outcome.programEnded);
    const QString path = QDir::current().absoluteFilePath("<b>setup.sh");
    QCOMPARE(outcome.shown, QStringList({"progress bar@280 cancel 正在下载V1.07",
                                         "msg 2 无法启动安装程序，请手动运行：" + path}));
    QCOMPARE(readFile(path), installer);
}

void tst_UpdateProgress::forcedDownloadSaysWhenItEndsWithoutItsInstaller_data()
{
    QTest::addColumn<bool>("cancellable");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QList<bool>>("said");

    // The page behind a forced update waits for its end; only a failure lets it load again.
    QTest::newRow("forced, installer runs") << false << "installer" << QList<bool>{true};
    QTest::newRow("forced, 404") << false << "404" << QList<bool>{true, false};
    QTest::newRow("forced, installer cannot start") << false << "text" << QList<bool>{true, false};
    QTest::newRow("optional, 404") << true << "404" << QList<bool>{};
}

void tst_UpdateProgress::forcedDownloadSaysWhenItEndsWithoutItsInstaller()
{
    QFETCH(bool, cancellable);
    QFETCH(QString, answer);
    QFETCH(QList<bool>, said);

    const QByteArray script = installerScript();
    serve = [&](const HttpTestServer::Request &, HttpTestServer::Response &response) {
        if (answer == "404")
            response.send(404, "none");
        else
            response.send(200, answer == "text" ? QByteArray("just some text\n") : script,
                          "application/octet-stream");
    };

    const Outcome outcome = download("/files/setup.sh", cancellable);

    QCOMPARE(outcome.programEnded, answer == "installer");
    QCOMPARE(outcome.forcedRunning, said);
}

void tst_UpdateProgress::cancelAbortsAndDiscards_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel button") << "button";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("closed") << "close";
}

void tst_UpdateProgress::cancelAbortsAndDiscards()
{
    QFETCH(QString, how);

    serve = [&](const HttpTestServer::Request &, HttpTestServer::Response &response) {
        response.sendHead(200, 1000000);
        held.append(response);
        // A slow trickle that keeps the transfer going until the client gives up on it.
        auto *trickle = new QTimer(response.connection());
        connect(trickle, &QTimer::timeout,
                [response] { HttpTestServer::Response(response).write(QByteArray(1000, '#')); });
        trickle->start(20);
    };

    bool hiddenAtOnce = false;
    const Outcome outcome = download("/files/setup.sh", true, [&](UpdateProgress *progress) {
        auto *bar = progress->findChild<QProgressBar *>("update_progress");
        QTRY_VERIFY(bar->value() > 0);
        if (how == "button")
            QTest::mouseClick(progress->findChild<QPushButton *>("update_pro_cancel"),
                              Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(progress, Qt::Key_Escape);
        else
            progress->close();
        hiddenAtOnce = progress->isHidden() && bar->value() == 0;
    });

    QVERIFY(!outcome.programEnded);
    QCOMPARE(outcome.shown, QStringList{"progress bar@280 cancel 正在下载V1.07"});
    QVERIFY(hiddenAtOnce);
    QCOMPARE(held.size(), 1);
    QTRY_VERIFY(!held.first().alive());
    QCOMPARE(filesHere(), QStringList());
}

void tst_UpdateProgress::refusedTargetIsReportedWithoutRequest_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("setup"); // what the working directory holds beforehand
    QTest::addColumn<QString>("message");

    const QString invalid = "msg 2 下载地址无效，已取消更新！";
    const QString unwritable = "msg 2 无法保存安装程序，请检查目录权限！";
    QTest::newRow("no file name") << "/files/"
                                  << "" << invalid;
    QTest::newRow("a shell start-up file") << "/files/.bashrc"
                                           << ".bashrc" << invalid;
    QTest::newRow("the window-state file") << "/files/config.dat"
                                           << "config.dat" << invalid;
    QTest::newRow("a directory of that name") << "/files/setup.sh"
                                              << "directory" << unwritable;
    QTest::newRow("the working directory is gone") << "/files/setup.sh"
                                                   << "gone" << unwritable;
}

void tst_UpdateProgress::refusedTargetIsReportedWithoutRequest()
{
    QFETCH(QString, path);
    QFETCH(QString, setup);
    QFETCH(QString, message);

    serve = [&](const HttpTestServer::Request &, HttpTestServer::Response &response) {
        response.send(200, installerScript());
    };
    if (setup == "directory")
        QVERIFY(QDir::current().mkdir("setup.sh"));
    else if (setup == "gone")
        QVERIFY(QDir::current().mkdir("gone") && QDir::setCurrent("gone") &&
                QDir(workDir->path()).rmdir("gone"));
    else if (!setup.isEmpty())
        writeFile(setup, "the user's own");
    const int requestsBefore = server.requests().size();

    const Outcome outcome = download(path, true);

    QVERIFY(!outcome.programEnded);
    QCOMPARE(outcome.shown, QStringList{message});
    QCOMPARE(server.requests().size(), requestsBefore);
    if (setup == "directory")
        QVERIFY(QFileInfo("setup.sh").isDir());
    else if (setup != "gone")
        QCOMPARE(filesHere(), setup.isEmpty() ? QStringList() : QStringList{setup});
    if (!setup.isEmpty() && setup != "directory" && setup != "gone")
        QCOMPARE(readFile(setup), QByteArray("the user's own"));
}

void tst_UpdateProgress::progressIsScaledIntoIntRange_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("maximum");

    const qint64 gib = Q_INT64_C(1) << 30;
    QTest::newRow("small") << qint64(50) << qint64(200) << 50 << 200;
    QTest::newRow("just fits") << qint64(7) << qint64(std::numeric_limits<int>::max()) << 7
                               << std::numeric_limits<int>::max();
    QTest::newRow("3 of 6 GiB") << 3 * gib << 6 * gib << int(3 * gib / 4) << int(6 * gib / 4);
    QTest::newRow("1 of 4 TiB") << 1024 * gib << 4096 * gib << int(1024 * gib >> 12)
                                << int(4096 * gib >> 12);
    // The bar resets itself to one below its minimum when its range excludes the value.
    QTest::newRow("size unknown") << qint64(5) << qint64(-1) << -2 << -1;
}

void tst_UpdateProgress::progressIsScaledIntoIntRange()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(int, value);
    QFETCH(int, maximum);

    UpdateProgress progress;
    QVERIFY(QMetaObject::invokeMethod(&progress, "updateDataReadProgress", Q_ARG(qint64, received),
                                      Q_ARG(qint64, total)));
    const auto *bar = progress.findChild<QProgressBar *>("update_progress");
    QCOMPARE(bar->maximum(), maximum);
    QCOMPARE(bar->value(), value);
}

void tst_UpdateProgress::burstOfProgressRepaintsTheBarOnce()
{
    // Every visible step of the bar is a repaint of the translucent window at once, which a
    // large download would otherwise do many times over while its data waits.
    UpdateProgress progress;
    progress.show();
    QVERIFY(QTest::qWaitForWindowExposed(&progress));
    auto *bar = progress.findChild<QProgressBar *>("update_progress");
    EventCounter paints(QEvent::Paint);
    bar->installEventFilter(&paints);

    for (qint64 received = 1000; received <= 100000; received += 1000)
        QVERIFY(QMetaObject::invokeMethod(&progress, "updateDataReadProgress",
                                          Q_ARG(qint64, received), Q_ARG(qint64, 100000)));

    QCOMPARE(bar->value(), 1000);
    QCOMPARE(paints.count, 1);
    QTRY_COMPARE(bar->value(), 100000);
}

void tst_UpdateProgress::brokenTransferResumesTheSameFileOnly_data()
{
    // The first answer breaks off after half of installer A. Then the server, as the row says:
    //   rest       sends the rest of A (206)
    //   again      sends A whole: uploaded again unchanged, under a new ETag
    //   rebuilt    sends B whole: another build under the same name
    //   elsewhere  sends a range that does not start where the file broke off, then A whole
    //   breaks     breaks off again after a byte, three more times
    QTest::addColumn<QString>("server");
    QTest::addColumn<QByteArray>("firstHeaders"); // validators of the first answer
    QTest::addColumn<bool>("signedOffer");        // an update key and A's release statement
    QTest::addColumn<QByteArrayList>("asked");    // Range and If-Range of each request
    QTest::addColumn<QString>("ran");             // what the started installer wrote, "": none

    const QByteArray strong = "ETag: \"a1\"\nLast-Modified: Sun, 13 Dec 2026 09:00:00 GMT";
    const QByteArray rest = "bytes=H- \"a1\"";
    QTest::newRow("rest, by ETag") << "rest" << strong << false << QByteArrayList{" ", rest} << "A";
    QTest::newRow("rest, signed: read back from disk")
        << "rest" << strong << true << QByteArrayList{" ", rest} << "A";
    QTest::newRow("rest, by date where the ETag is weak")
        << "rest" << QByteArray("ETag: W/\"a1\"\nLast-Modified: Sun, 13 Dec 2026 09:00:00 GMT")
        << false << QByteArrayList{" ", "bytes=H- Sun, 13 Dec 2026 09:00:00 GMT"} << "A";
    QTest::newRow("no validator: whole again")
        << "again" << QByteArray() << false << QByteArrayList{" "} << "A";
    QTest::newRow("uploaded again, signed")
        << "again" << strong << true << QByteArrayList{" ", rest} << "A";
    QTest::newRow("rebuilt: the rebuild whole")
        << "rebuilt" << strong << false << QByteArrayList{" ", rest} << "B";
    QTest::newRow("rebuilt, signed for A: refused")
        << "rebuilt" << strong << true << QByteArrayList{" ", rest} << "";
    QTest::newRow("a range from elsewhere is dropped")
        << "elsewhere" << strong << false << QByteArrayList{" ", rest, " "} << "A";
    QTest::newRow("retries run out")
        << "breaks" << strong << false
        << QByteArrayList{" ", rest, "bytes=H1- \"a1\"", "bytes=H2- \"a1\""} << "";
}

void tst_UpdateProgress::brokenTransferResumesTheSameFileOnly()
{
    QFETCH(QString, server);
    QFETCH(QByteArray, firstHeaders);
    QFETCH(bool, signedOffer);
    QFETCH(QByteArrayList, asked);
    QFETCH(QString, ran);

    const QByteArray a = paddedScript("printf A > installer-ran");
    const QByteArray b = paddedScript("printf B > installer-ran; : rebuilt");
    const int half = a.size() / 2;
    for (QByteArray &line : asked) {
        for (int more = 0; more < 3; ++more)
            line.replace("=H" + (more ? QByteArray::number(more) : QByteArray()) + '-',
                         "=" + QByteArray::number(half + more) + '-');
    }
    QList<QPair<QByteArray, QByteArray>> validators;
    for (const QByteArray &line : firstHeaders.split('\n')) {
        const int colon = line.indexOf(": ");
        if (colon > 0)
            validators.append({line.left(colon), line.mid(colon + 2)});
    }
    if (signedOffer) {
        QProcess tool;
        tool.start(TARNIX_SIGN_TOOL, {"keygen", keys.path()});
        QVERIFY(tool.waitForFinished(10000) && tool.exitCode() == 0);
        publicKey = tool.readAllStandardOutput().trimmed();
        writeFile(keys.filePath("a.sh"), a);
        tool.start(TARNIX_SIGN_TOOL, {"statement", keys.filePath("update.key"),
                                      keys.filePath("a.sh"), "1.07", "--name", "setup.sh"});
        QVERIFY(tool.waitForFinished(10000) && tool.exitCode() == 0);
        statement = tool.readAllStandardOutput().trimmed();
    }

    // The connection is cut once the client has written the bytes before the cut: a close that
    // Qt reads together with them looks to it like an idle connection the server had closed,
    // and Qt sends the request again by itself. Qt may send a request twice on the wire, so
    // answers go by what is asked and by whether the first cut has happened, not by order.
    bool cutDone = false;
    const auto cut = [&cutDone](HttpTestServer::Response &response, qint64 written) {
        auto *poll = new QTimer(response.connection());
        connect(poll, &QTimer::timeout, [poll, response, written, &cutDone] {
            const QFileInfoList files = QDir::current().entryInfoList(
                {".tarnix-download-*"}, QDir::Files | QDir::Hidden | QDir::System);
            if (!files.isEmpty() && files.first().size() >= written) {
                poll->stop();
                cutDone = true;
                HttpTestServer::Response(response).close();
            }
        });
        poll->start(5);
    };
    const auto sendRange = [&](HttpTestServer::Response &response, int from, int size) {
        response.sendHead(206, a.size() - from,
                          {{"Content-Range", "bytes " + QByteArray::number(from) + '-' +
                                                 QByteArray::number(a.size() - 1) + '/' +
                                                 QByteArray::number(a.size())}});
        response.write(a.mid(from, size));
    };
    QByteArrayList seen;
    bool elsewhereSent = false;
    serve = [&](const HttpTestServer::Request &request, HttpTestServer::Response &response) {
        const QByteArray range = request.headers.value("range");
        seen.append(range + ' ' + request.headers.value("if-range"));
        if (!cutDone) {
            response.sendHead(200, a.size(), validators);
            response.write(a.left(half));
            cut(response, half);
        } else if (range.isEmpty()) {
            response.send(200, server == "rebuilt" ? b : a, "application/octet-stream",
                          {{"ETag", "\"a2\""}});
        } else if (server == "breaks") {
            // One byte each time, from where the client asked.
            const int from = range.mid(6, range.indexOf('-') - 6).toInt();
            sendRange(response, from, 1);
            cut(response, from + 1);
        } else if (server == "rest" || (server == "elsewhere" && !elsewhereSent)) {
            elsewhereSent = true;
            sendRange(response, server == "rest" ? half : 1, a.size());
            response.close();
        } else {
            response.send(200, server == "rebuilt" ? b : a, "application/octet-stream",
                          {{"ETag", "\"a2\""}});
        }
    };
    QList<int> bar;
    const Outcome outcome = download("/files/setup.sh", true, [&](UpdateProgress *progress) {
        connect(progress->findChild<QProgressBar *>("update_progress"), &QProgressBar::valueChanged,
                [&](int value) { bar.append(value); });
    });

    // What was asked, each request once however often Qt sent it.
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    QCOMPARE(seen, asked);
    if (ran.isEmpty()) {
        QVERIFY(!outcome.programEnded);
        QCOMPARE(outcome.shown.value(1), signedOffer
                                             ? QString("msg 2 安装程序校验失败，已取消更新！")
                                             : QString("msg 2 下载失败，请稍后再试！"));
        QCOMPARE(filesHere(), QStringList());
        return;
    }
    QVERIFY(outcome.programEnded);
    QCOMPARE(outcome.shown.size(), 1);
    QCOMPARE(readFile("setup.sh"), ran == "A" ? a : b);
    QTRY_COMPARE(readFile("installer-ran"), ran.toUtf8());
    // Where the rest was taken, the bar went on from where it was up to the end (closing the
    // program then resets it).
    if (server == "rest") {
        const auto full = std::find(bar.begin(), bar.end(), a.size());
        QVERIFY(full != bar.end());
        QVERIFY(std::is_sorted(bar.begin(), full));
    }
}

void tst_UpdateProgress::installerComesOnlyFromItsHosts_data()
{
    QTest::addColumn<QString>("redirect"); // where the offered address redirects, "": nowhere
    QTest::addColumn<bool>("runs");

    QTest::newRow("the API host") << "" << true;
    QTest::newRow("redirect on the API host") << "/files/real/setup.sh" << true;
    QTest::newRow("redirect to another host") << "http://127.0.0.2:%1/files/setup.sh" << false;
}

// Only the version API's host serves installers here: neither the reply's address nor a
// redirect can send the client elsewhere.
void tst_UpdateProgress::installerComesOnlyFromItsHosts()
{
    QFETCH(QString, redirect);
    QFETCH(bool, runs);

    Endpoints::setOverride(Endpoints::VersionApi, server.url("/services/x").toString());
    QVERIFY(Endpoints::allowsInstallerUrl(server.url("/files/setup.sh")));
    QVERIFY(!Endpoints::allowsInstallerUrl(QUrl("http://127.0.0.2/files/setup.sh")));
    QVERIFY(!Endpoints::allowsInstallerUrl(QUrl("https://updates.example/setup.sh")));
    const QByteArray script = paddedScript("printf ran > installer-ran");
    const QByteArray location = redirect.arg(server.port()).toUtf8();
    serve = [&](const HttpTestServer::Request &request, HttpTestServer::Response &response) {
        if (!location.isEmpty() && request.target == "/files/setup.sh")
            response.send(302, "", "text/plain", {{"Location", location}});
        else
            response.send(200, script, "application/octet-stream");
    };
    const Outcome outcome = download("/files/setup.sh", true);
    Endpoints::clearOverrides();
    QCOMPARE(outcome.programEnded, runs);
    if (!runs) {
        QCOMPARE(outcome.shown.value(1), QString("msg 2 下载地址无效，已取消更新！"));
        QCOMPARE(filesHere(), QStringList());
    }
}

QTEST_MAIN(tst_UpdateProgress)
#include "tst_updateprogress.moc"
