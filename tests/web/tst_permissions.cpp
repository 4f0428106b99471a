/*
 * Tests the site permissions and the per-site memory behind them. Each test builds a SiteMemory on
 * an INI file in the temporary directory and a Permissions object for the application's address. A
 * scripted User stands in for the person answering and records each question it gets. Building a
 * second SiteMemory on the same file stands for a restart. A 300 ms answer time and a timer that
 * clicks in the open dialog drive the real question without anyone present.
 */
#include "web/permissions.h"
#include "web/sitememory.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The web application's origin is asked once per feature and the answer kept, also across a
// restart, until the answers are cleared; other origins are refused without a question; an
// unanswered question refuses after its time.
class tst_Permissions : public QObject
{
    Q_OBJECT

private slots:
    void askedOncePerOriginAndFeature_data();
    void askedOncePerOriginAndFeature();
    void answersOutliveRestartUntilCleared();
    void questionInClientDialog_data();
    void questionInClientDialog();
    void requestsAnsweredFromEventLoop();
    void zoomKeptPerHost();

private:
    // Each test, and each data row, uses its own INI file here, so an answer kept by one does not
    // answer another's question.
    QTemporaryDir dir;
};

namespace
{
const QUrl app("http://app.example:9998/#/login/1.06");

// Answers every question as told and writes each one down.
struct User {
    bool allows = true;
    QStringList asked;

    // The returned function holds a pointer to this User, so each copy records into the same list
    // and reads the current allows. The parent widget and the last argument are ignored.
    Permissions::Asker asker()
    {
        return [this](QWidget *, const QString &question, int) {
            asked.append(question);
            return allows;
        };
    }
};
} // namespace

// Lets addColumn and QFETCH carry the Feature enum in a QVariant.
Q_DECLARE_METATYPE(Permissions::Feature)

void tst_Permissions::askedOncePerOriginAndFeature_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<Permissions::Feature>("feature");
    QTest::addColumn<bool>("allows");
    QTest::addColumn<QString>("question"); // empty: refused without asking

    QTest::newRow("camera allowed") << "http://app.example:9998" << Permissions::Camera << true
                                    << "允许 app.example 使用摄像头？";
    // The host is written in upper case here, yet it is asked, and the question names it in lower
    // case.
    QTest::newRow("microphone refused") << "http://APP.example:9998" << Permissions::Microphone
                                        << false << "允许 app.example 使用麦克风？";
    QTest::newRow("location") << "http://app.example:9998" << Permissions::Location << true
                              << "允许 app.example 使用位置？";
    QTest::newRow("clipboard") << "http://app.example:9998" << Permissions::ClipboardRead << true
                               << "允许 app.example 使用剪贴板？";
    QTest::newRow("camera and microphone")
        << "http://app.example:9998" << Permissions::CameraAndMicrophone << true
        << "允许 app.example 使用摄像头和麦克风？";
    // The user would allow, but these origins differ from the application's in host, port or
    // scheme, so they are refused and no question is asked.
    QTest::newRow("other host") << "http://www.example:9998" << Permissions::Camera << true << "";
    QTest::newRow("other port") << "http://app.example" << Permissions::Location << true << "";
    QTest::newRow("other scheme") << "https://app.example:9998" << Permissions::Camera << true
                                  << "";
}

void tst_Permissions::askedOncePerOriginAndFeature()
{
    QFETCH(QString, origin);
    QFETCH(Permissions::Feature, feature);
    QFETCH(bool, allows);
    QFETCH(QString, question);

    SiteMemory memory(dir.filePath(QTest::currentDataTag() + QStringLiteral(".ini")));
    Permissions permissions(app, &memory);
    User user;
    user.allows = allows;
    permissions.setAsker(user.asker());

    // A decision is true only when a question was asked and allowed. For example, "other host" has
    // allows=true but no question, so it is false.
    const bool expected = allows && !question.isEmpty();
    QCOMPARE(permissions.decide(nullptr, QUrl(origin), feature), expected);
    // The second decision must come from the kept answer, because the check below allows at most
    // one question.
    QCOMPARE(permissions.decide(nullptr, QUrl(origin), feature), expected);
    QCOMPARE(user.asked, question.isEmpty() ? QStringList() : QStringList{question});
}

void tst_Permissions::answersOutliveRestartUntilCleared()
{
    const QString path = dir.filePath(QStringLiteral("restart.ini"));
    const QUrl origin("http://app.example:9998/");
    User user;
    {
        SiteMemory memory(path);
        Permissions permissions(app, &memory);
        permissions.setAsker(user.asker());
        // One question covers camera and microphone together. Location is then refused by a second
        // question.
        QVERIFY(permissions.decide(nullptr, origin, Permissions::CameraAndMicrophone));
        user.allows = false;
        QVERIFY(!permissions.decide(nullptr, origin, Permissions::Location));
    }
    // A new SiteMemory on the same path reads what the first one wrote.
    SiteMemory memory(path);
    Permissions permissions(app, &memory);
    permissions.setAsker(user.asker());
    // Camera and microphone together were kept as each of them.
    QVERIFY(permissions.decide(nullptr, origin, Permissions::Camera));
    QVERIFY(permissions.decide(nullptr, origin, Permissions::Microphone));
    QVERIFY(!permissions.decide(nullptr, origin, Permissions::Location));
    // Still two questions, so none of the three decisions after the restart asked again.
    QCOMPARE(user.asked.size(), 2);

    permissions.forgetAnswers();
    user.allows = true;
    QVERIFY(permissions.decide(nullptr, origin, Permissions::Location));
    QCOMPARE(user.asked.size(), 3);
    // A refused microphone refuses camera and microphone together without a question.
    memory.setAnswer(QStringLiteral("http://app.example:9998"), QStringLiteral("microphone"),
                     false);
    // The count stays 3, so the refused microphone alone decided it.
    QVERIFY(!permissions.decide(nullptr, origin, Permissions::CameraAndMicrophone));
    QCOMPARE(user.asked.size(), 3);
}

void tst_Permissions::questionInClientDialog_data()
{
    QTest::addColumn<QString>("button"); // empty: nobody answers
    QTest::addColumn<bool>("allowed");
    QTest::newRow("允许") << "msg_btn" << true;
    QTest::newRow("拒绝") << "update_cancel" << false;
    QTest::newRow("no answer in time") << "" << false;
}

// The real dialog: the question and the two buttons, and a refusal when time runs out.
void tst_Permissions::questionInClientDialog()
{
    QFETCH(QString, button);
    QFETCH(bool, allowed);
    SiteMemory memory(dir.filePath(QStringLiteral("dialog-%1.ini").arg(QTest::currentDataTag())));
    Permissions permissions(app, &memory);
    // With no one clicking, a 300 ms limit ends the row quickly. The long limit leaves room for
    // the click.
    permissions.setAnswerTime(button.isEmpty() ? 300 : 60000);
    QWidget window;
    window.show();

    QString shown, title;
    QStringList buttons;
    // The timer fires during the decide call below. QTRY_VERIFY then waits until the dialog exists
    // before reading its title, text and buttons.
    QTimer::singleShot(0, &window, [&] {
        QTRY_VERIFY(window.findChild<QDialog *>("PermissionDialog"));
        auto *dialog = window.findChild<QDialog *>("PermissionDialog");
        title = dialog->windowTitle();
        shown = dialog->findChild<QPlainTextEdit *>()->toPlainText();
        for (const char *name : {"msg_btn", "update_cancel"})
            buttons.append(dialog->findChild<QPushButton *>(name)->text());
        if (!button.isEmpty())
            QTest::mouseClick(dialog->findChild<QPushButton *>(button), Qt::LeftButton);
    });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(permissions.decide(&window, QUrl("http://app.example:9998"), Permissions::Camera),
             allowed);
    QCOMPARE(shown, QStringLiteral("允许 app.example 使用摄像头？"));
    // A screen reader and the window list name the question, not a form's placeholder.
    QCOMPARE(title, QStringLiteral("权限请求"));
    QCOMPARE(buttons, QStringList({"允许", "拒绝"}));
    // Once decide returns, the dialog is already gone from the window.
    QVERIFY(!window.findChild<QDialog *>("PermissionDialog"));
    // The answer, given or timed out, is kept.
    QCOMPARE(memory.answer(QStringLiteral("http://app.example:9998"), QStringLiteral("camera")),
             allowed ? SiteMemory::Allowed : SiteMemory::Denied);
}

// Engines ask from their own handlers; the questions come one after the other from the event
// loop, and the same question asked twice while open is asked once.
void tst_Permissions::requestsAnsweredFromEventLoop()
{
    SiteMemory memory(dir.filePath(QStringLiteral("queue.ini")));
    Permissions permissions(app, &memory);
    User user;
    permissions.setAsker(user.asker());
    QList<bool> answers;
    const QUrl origin("http://app.example:9998");
    // Two identical Location requests from the application's origin, and one from another host.
    permissions.request(nullptr, origin, Permissions::Location, [&](bool a) { answers << a; });
    permissions.request(nullptr, origin, Permissions::Location, [&](bool a) { answers << a; });
    permissions.request(nullptr, QUrl("http://www.example"), Permissions::Location,
                        [&](bool a) { answers << a; });
    // No callback runs during request itself; the answers arrive from the event loop.
    QVERIFY(answers.isEmpty());
    // Both identical requests get true from a single question. The other host gets false without
    // one.
    QTRY_COMPARE(answers, QList<bool>({true, true, false}));
    QCOMPARE(user.asked.size(), 1);
}

void tst_Permissions::zoomKeptPerHost()
{
    const QString path = dir.filePath(QStringLiteral("zoom.ini"));
    {
        SiteMemory memory(path);
        // A host with nothing kept reads as 100.
        QCOMPARE(memory.zoom(QStringLiteral("app.example")), 100);
        memory.setZoom(QStringLiteral("app.example"), 125);
        memory.setZoom(QStringLiteral("www.example"), 90);
        // Setting a host back to 100 removes its entry rather than storing 100.
        memory.setZoom(QStringLiteral("www.example"), 100);
    }
    SiteMemory memory(path);
    // Looking up the host in upper case still finds the value 125.
    QCOMPARE(memory.zoom(QStringLiteral("APP.example")), 125);
    QCOMPARE(memory.zoom(QStringLiteral("www.example")), 100);
    QCOMPARE(memory.zoom(QStringLiteral("other.example")), 100);
    // Back to normal leaves no entry behind.
    QSettings file(path, QSettings::IniFormat);
    // Only the one zoom differing from 100 is left in the file.
    QCOMPARE(file.allKeys(), QStringList({"zoom/app.example"}));
}

QTEST_MAIN(tst_Permissions)
#include "tst_permissions.moc"
