#include "support/pagescript.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace PageScript
{
QVariant evaluate(WebPage *page, const QString &script)
{
    // Shared, so a result that comes after the wait gave up writes into something alive.
    auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    page->runJavaScript(script, [result](const QVariant &value) {
        result->first = true;
        result->second = value;
    });
    if (!QTest::qWaitFor([&result] { return result->first; }, 10000))
        return QVariant();
    return result->second;
}

bool showHtml(WebPage *page, const QString &html)
{
    // Asked for while the page is still starting its first load, Qt WebEngine may drop the
    // markup for that load; so the page is asked whether the markup is there, and the markup
    // is given again if not.
    static int shown = 0;
    const QString marker = QStringLiteral("tarnix-shown-%1").arg(++shown);
    const QString probe = QStringLiteral("document.documentElement !== null && "
                                         "document.readyState === 'complete' && "
                                         "document.firstChild.nodeValue === ' %1 '")
                              .arg(marker);
    for (int attempt = 0; attempt < 3; ++attempt) {
        page->stop();
        page->setHtml(QStringLiteral("<!-- %1 -->").arg(marker) + html,
                      QUrl(QStringLiteral("http://127.0.0.1/")));
        if (QTest::qWaitFor([&] { return evaluate(page, probe).toBool(); }, 5000))
            return true;
    }
    return false;
}
} // namespace PageScript
