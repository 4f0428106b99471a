#pragma once

#include "web/webpage.h"

#include <QString>
#include <QVariant>

// Waiting helpers for tests that look into the page, the same on either engine.
namespace PageScript
{
// Runs a script in the page and waits for its result; an invalid QVariant after 10 s.
QVariant evaluate(WebPage *page, const QString &script);

// Shows markup in the page and waits until the page shows it; false after 15 s.
bool showHtml(WebPage *page, const QString &html);
} // namespace PageScript
