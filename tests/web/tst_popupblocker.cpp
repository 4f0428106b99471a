#include "web/popupblocker.h"

#include <QtTest>

// The pop-up blocker's rules, step by step on a clock of the test's own. Each row is a run of
// steps "TIME ACTION [ARGUMENT] [-> EXPECTED]", separated by ";":
//   gesture           the user clicks in a page
//   window N          a page opens a window with N pop-ups open: yes or no
//   launch            a page hands an address to another program: yes or no
//   notice            something was blocked; is the user told: yes or no
//   download P        page P (a letter) starts a download: allow, ask or refuse
//   answer P yes|no   the user's answer to page P's question
class tst_PopupBlocker : public QObject
{
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
};

void tst_PopupBlocker::rules_data()
{
    QTest::addColumn<QString>("steps");

    QTest::newRow("no window without a gesture") << "0 window 0 -> no; 9000 window 0 -> no";
    QTest::newRow("windows shortly after a gesture, not later")
        << "1000 gesture; 1100 window 0 -> yes; 1200 window 1 -> yes; 6000 window 2 -> yes; "
           "6001 window 2 -> no; 7100 gesture; 7200 window 2 -> yes";
    QTest::newRow("never more than twenty windows open")
        << "0 gesture; 10 window 19 -> yes; 20 window 20 -> no; 30 window 500 -> no; "
           "40 gesture; 50 window 20 -> no";
    QTest::newRow("one launch per gesture")
        << "0 launch -> no; 1000 gesture; 1100 launch -> yes; 1200 launch -> no; "
           "1300 launch -> no; 2300 gesture; 2400 launch -> yes; 2500 launch -> no";
    QTest::newRow("a launch only shortly after its gesture")
        << "0 gesture; 5001 launch -> no; 6100 gesture; 11100 launch -> yes";
    QTest::newRow("a click in the middle of a refused burst does not let the burst through")
        << "0 window 0 -> no; 100 gesture; 150 window 0 -> no; 200 launch -> no; "
           "1100 window 0 -> no; 2000 gesture; 2100 window 0 -> no; 3200 gesture; "
           "3300 window 0 -> yes; 3400 launch -> yes";
    QTest::newRow("a window does not use up the gesture's launch")
        << "0 gesture; 10 window 0 -> yes; 20 launch -> yes; 30 window 1 -> yes";
    QTest::newRow("told of blocking at most once a minute")
        << "0 notice -> yes; 1000 notice -> no; 59999 notice -> no; 60000 notice -> yes; "
           "60001 notice -> no; 200000 notice -> yes";
    QTest::newRow("a page's first download by itself, then the question")
        << "0 download a -> allow; 10 download a -> ask; 20 download a -> ask; "
           "30 download b -> allow; 40 download b -> ask";
    QTest::newRow("downloads shortly after a gesture are the user's")
        << "0 gesture; 10 download a -> allow; 20 download a -> allow; 30 download a -> allow; "
           "9000 download a -> allow; 9010 download a -> ask";
    QTest::newRow("refused once, refused without asking again")
        << "0 download a -> allow; 10 download a -> ask; 20 answer a no; "
           "30 download a -> refuse; 5000 download a -> refuse; 6000 download b -> allow";
    QTest::newRow("allowed once, allowed from then on")
        << "0 download a -> allow; 10 download a -> ask; 20 answer a yes; "
           "30 download a -> allow; 40 download a -> allow";
    QTest::newRow("a gesture lets the user's download through a refusal")
        << "0 download a -> allow; 10 download a -> ask; 20 answer a no; 30 gesture; "
           "40 download a -> allow; 6000 download a -> refuse";
}

void tst_PopupBlocker::rules()
{
    QFETCH(QString, steps);
    qint64 clock = 0;
    PopupBlocker blocker([&clock] { return clock; });
    QHash<QString, PopupBlocker::PageDownloads> pages;
    const QStringList verdicts = {"allow", "ask", "refuse"};

    for (const QString &step : steps.split(';')) {
        const QStringList parts = step.split("->");
        const QStringList words = parts.at(0).simplified().split(' ');
        const QString expected = parts.value(1).trimmed();
        clock = words.at(0).toLongLong();
        const QString action = words.at(1);
        QString actual;
        if (action == "gesture") {
            blocker.noteGesture();
        } else if (action == "window") {
            actual = blocker.mayOpenWindow(words.at(2).toInt()) ? "yes" : "no";
        } else if (action == "launch") {
            actual = blocker.mayLaunch() ? "yes" : "no";
        } else if (action == "notice") {
            actual = blocker.noticeDue() ? "yes" : "no";
        } else if (action == "download") {
            actual = verdicts.at(blocker.download(pages[words.at(2)]));
        } else if (action == "answer") {
            pages[words.at(2)].answer = words.at(3) == "yes" ? PopupBlocker::PageDownloads::Allowed
                                                             : PopupBlocker::PageDownloads::Refused;
        } else {
            QFAIL(qPrintable("unknown step: " + step));
        }
        QVERIFY2(actual == expected,
                 qPrintable(QString("at \"%1\": %2").arg(step.trimmed(), actual)));
    }
}

QTEST_APPLESS_MAIN(tst_PopupBlocker)
#include "tst_popupblocker.moc"
