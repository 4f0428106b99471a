/*
 * Checks LinkPolicy::decide against a table of targets, each tried as one kind of navigation, with
 * the application's host fixed as app.example. decide_data turns the table into Qt Test rows, and
 * Qt Test then runs decide once per row, fetching the target, kind and expected decision and
 * comparing them with what decide returns. The rows set out the policy: http and https on the
 * application's host stay, other web hosts and mailto go to the browser, and file, ftp, data,
 * javascript and engine pages are refused.
 */
#include "web/linkpolicy.h"

#include <QUrl>
#include <QtTest>

class tst_LinkPolicy : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this _data slot with decide by name and runs decide once for each row added
    // here.
    void decide_data();
    void decide();
};

// addColumn and QFETCH need the enums registered as metatypes before they can be used as column
// types.
Q_DECLARE_METATYPE(LinkPolicy::Navigation)
Q_DECLARE_METATYPE(LinkPolicy::Decision)

void tst_LinkPolicy::decide_data()
{
    // The columns' order must match the order in which each row streams its values below.
    QTest::addColumn<QString>("target");
    QTest::addColumn<LinkPolicy::Navigation>("kind");
    QTest::addColumn<LinkPolicy::Decision>("decision");

    const LinkPolicy::Navigation click = LinkPolicy::LinkClick;
    // For NewWindow, the own host, an empty target and about:blank give OwnWindow rather than
    // Stay.
    const LinkPolicy::Navigation open = LinkPolicy::NewWindow;
    // For Other, any http or https host stays, an identity provider's included, but a blob stays
    // only when its origin is app.example.
    const LinkPolicy::Navigation other = LinkPolicy::Other;
    // For BrowserAsked, even the own host goes to the browser, while file and javascript are still
    // refused.
    const LinkPolicy::Navigation asked = LinkPolicy::BrowserAsked;
    // Plain C strings let the table be a simple aggregate; each target becomes a QString only when
    // its row is added.
    const struct {
        const char *tag;
        const char *target;
        LinkPolicy::Navigation kind;
        LinkPolicy::Decision decision;
    } cases[] = {
        {"click, own host", "http://app.example/#/orders", click, LinkPolicy::Stay},
        {"click, own host in capitals, https", "HTTPS://APP.Example/x", click, LinkPolicy::Stay},
        {"click, own host on another port", "http://app.example:8080/x", click, LinkPolicy::Stay},
        {"click, other host", "http://www.example/", click, LinkPolicy::Browser},
        {"click, host that only ends like ours", "http://evilapp.example/", click,
         LinkPolicy::Browser},
        {"click, mailto", "mailto:staff@example.com", click, LinkPolicy::Browser},
        {"click, file", "file:///etc/passwd", click, LinkPolicy::Refuse},
        {"click, own host by file scheme", "file://app.example/x", click, LinkPolicy::Refuse},
        {"click, ftp", "ftp://www.example/f", click, LinkPolicy::Refuse},
        {"click, custom scheme", "tel:+123", click, LinkPolicy::Refuse},
        {"new window, own host", "http://app.example/print", open, LinkPolicy::OwnWindow},
        {"new window, no address", "", open, LinkPolicy::OwnWindow},
        {"new window, about:blank", "about:blank", open, LinkPolicy::OwnWindow},
        {"new window, other host", "https://www.example/help", open, LinkPolicy::Browser},
        {"new window, mailto", "mailto:a@b", open, LinkPolicy::Browser},
        {"new window, data", "data:text/html,<b>x</b>", open, LinkPolicy::Refuse},
        {"new window, javascript", "javascript:alert(1)", open, LinkPolicy::Refuse},
        {"redirect to identity provider", "https://login.idp.example/authorize", other,
         LinkPolicy::Stay},
        {"script navigation, own host", "http://app.example/#/home", other, LinkPolicy::Stay},
        {"script navigation, about:blank", "about:blank", other, LinkPolicy::Stay},
        {"script navigation, mailto", "mailto:a@b", other, LinkPolicy::Browser},
        {"script navigation, own blob", "blob:http://app.example/3f2a", other, LinkPolicy::Stay},
        {"script navigation, other site's blob", "blob:http://evil.example/3f2a", other,
         LinkPolicy::Refuse},
        {"script navigation, data", "data:text/html,<b>x</b>", other, LinkPolicy::Refuse},
        {"script navigation, qrc", "qrc:/sheet/style.txt", other, LinkPolicy::Refuse},
        {"script navigation, file", "file:///etc/passwd", other, LinkPolicy::Refuse},
        {"script navigation, view-source", "view-source:http://app.example/", other,
         LinkPolicy::Refuse},
        {"script navigation, engine page", "chrome://settings", other, LinkPolicy::Refuse},
        {"script navigation, about page", "about:config", other, LinkPolicy::Refuse},
        {"script navigation, ftp", "ftp://www.example/f", other, LinkPolicy::Refuse},
        {"click, view-source", "view-source:http://app.example/", click, LinkPolicy::Refuse},
        {"browser asked, own host", "http://app.example/#/orders", asked, LinkPolicy::Browser},
        {"browser asked, other host", "https://www.example/", asked, LinkPolicy::Browser},
        {"browser asked, mailto", "mailto:a@b", asked, LinkPolicy::Browser},
        {"browser asked, file", "file:///etc/passwd", asked, LinkPolicy::Refuse},
        {"browser asked, javascript", "javascript:alert(1)", asked, LinkPolicy::Refuse},
    };
    for (const auto &c : cases)
        QTest::newRow(c.tag) << QString::fromUtf8(c.target) << c.kind << c.decision;
}

void tst_LinkPolicy::decide()
{
    QFETCH(QString, target);
    QFETCH(LinkPolicy::Navigation, kind);
    QFETCH(LinkPolicy::Decision, decision);
    // The empty target reaches decide as an empty QUrl built from the empty string.
    QCOMPARE(LinkPolicy::decide(QUrl(target), QStringLiteral("app.example"), kind), decision);
}

// Runs the slots without constructing an application object.
QTEST_APPLESS_MAIN(tst_LinkPolicy)
#include "tst_linkpolicy.moc"
