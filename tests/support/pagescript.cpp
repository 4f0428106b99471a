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
    QSignalSpy loaded(page, &WebPage::loadFinished);
    page->setHtml(html, QUrl(QStringLiteral("http://127.0.0.1/")));
    if (loaded.isEmpty() && !loaded.wait(15000))
        return false;
    return loaded.last().first().toBool();
}
} // namespace PageScript
