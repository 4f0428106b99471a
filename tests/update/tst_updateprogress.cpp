#include "app/globals.h"
#include "dialogs/msgdialog.h"
#include "mainwin/mainwin.h"
#include "support/downloadwindows.h"
#include "support/files.h"
#include "support/httptestserver.h"
#include "support/scratchdir.h"
#include "update/updateprogress.h"

#include <QDir>
#include <QtTest>

#include <limits>
#include <optional>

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
    return QDir::current().entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Counts close events, which is how the main window sees exitApp close every window.
class CloseCounter : public QObject
{
public:
    int closes = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            ++closes;
        return false;
    }
};
} // namespace

class tst_UpdateProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void completeDownloadIsStartedAndEndsTheProgram_data();
    void completeDownloadIsStartedAndEndsTheProgram();
    void failedDownloadIsDiscarded_data();
    void failedDownloadIsDiscarded();
    void noFirstDataTimesOutAndAbortsTheRequest();
    void stallAfterFirstDataDoesNotTimeOut();
    void cancelAbortsAndDiscards();
    void unwritableTargetIsReportedWithoutRequest();
    void progressIsScaledIntoIntRange_data();
    void progressIsScaledIntoIntRange();

private:
    struct Outcome {
        bool programEnded = false; // exitApp closed the windows and ended the event loop
        QStringList shown;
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
};

void tst_UpdateProgress::initTestCase()
{
    QVERIFY(server.listen());
    server.setHandler([this](const HttpTestServer::Request &request,
                             HttpTestServer::Response &response) { serve(request, response); });
}

void tst_UpdateProgress::init()
{
    held.clear();
    firstDataTimeoutMs = 5000;
    workDir.emplace();
    QVERIFY(workDir->isValid());
}

void tst_UpdateProgress::cleanup()
{
    workDir.reset();
}

tst_UpdateProgress::Outcome
tst_UpdateProgress::download(const QString &path, bool cancellable,
                             std::function<void(UpdateProgress *)> whileShown)
{
    Outcome outcome;
    DownloadWindows windows;
    CloseCounter closeCounter;
    windows.mainWin.installEventFilter(&closeCounter);
    UpdateProgress *progress = windows.progress;
    progress->setFirstDataTimeout(firstDataTimeoutMs);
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
        progress->setUpdateInfo(server.url(path).toString(), "1.07", cancellable);
        progress->execDownload();
        if (closeCounter.closes == 0)
            QCoreApplication::exit(7);
    });
    const int result = QCoreApplication::exec();

    outcome.programEnded = result == 0 && closeCounter.closes > 0;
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
    serve = [&](const HttpTestServer::Request &request, HttpTestServer::Response &response) {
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

    QTest::ignoreMessage(QtDebugMsg, "start loading");
    const Outcome outcome = download(path, cancellable);

    QVERIFY(outcome.programEnded);
    QCOMPARE(outcome.shown, QStringList{dialog});
    QCOMPARE(readFile(saved), script);
    // Started as one program, without arguments, whatever blanks its name holds.
    QTRY_COMPARE(readFile("installer-ran"), QByteArray("0 ./" + saved.toUtf8()));
    QCOMPARE(filesHere(), QStringList({"installer-ran", saved}));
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

void tst_UpdateProgress::cancelAbortsAndDiscards()
{
    serve = [&](const HttpTestServer::Request &, HttpTestServer::Response &response) {
        response.sendHead(200, 1000000);
        held.append(response);
        // A slow trickle that keeps the transfer going until the client gives up on it.
        auto *trickle = new QTimer(response.connection());
        connect(trickle, &QTimer::timeout,
                [response] { HttpTestServer::Response(response).write(QByteArray(1000, '#')); });
        trickle->start(20);
    };

    QProgressBar *bar = nullptr;
    bool hiddenAfterCancel = false;
    const Outcome outcome = download("/files/setup.sh", true, [&](UpdateProgress *progress) {
        bar = progress->findChild<QProgressBar *>("update_progress");
        QTRY_VERIFY(bar->value() > 0);
        QTest::mouseClick(progress->findChild<QPushButton *>("update_pro_cancel"), Qt::LeftButton);
        hiddenAfterCancel = progress->isHidden();
    });

    QVERIFY(!outcome.programEnded);
    QCOMPARE(outcome.shown, QStringList{"progress bar@280 cancel 正在下载V1.07"});
    QVERIFY(hiddenAfterCancel);
    QCOMPARE(held.size(), 1);
    QTRY_VERIFY(!held.first().alive());
    QCOMPARE(filesHere(), QStringList());
}

void tst_UpdateProgress::unwritableTargetIsReportedWithoutRequest()
{
    serve = [&](const HttpTestServer::Request &, HttpTestServer::Response &response) {
        response.send(200, installerScript());
    };
    const int requestsBefore = server.requests().size();

    // An address ending in a slash names no file: the target is the directory itself.
    QTest::ignoreMessage(QtDebugMsg, "start loading");
    QTest::ignoreMessage(QtDebugMsg, "file open error");
    const Outcome outcome = download("/files/", true);

    QVERIFY(!outcome.programEnded);
    QCOMPARE(outcome.shown, QStringList{"msg 2 无法保存安装程序，请检查目录权限！"});
    QCOMPARE(server.requests().size(), requestsBefore);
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

QTEST_MAIN(tst_UpdateProgress)
#include "tst_updateprogress.moc"
