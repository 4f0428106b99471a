/*
 * Checks a message area the way a user would see it. Every laid-out line must fit the viewport.
 * The scroll bar must match fits. A click at the first character and a shift-click at the last
 * select the whole text, and Ctrl+C copies it through the real clipboard.
 */
#include "support/messagereading.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

void readAndCopyMessage(QPlainTextEdit *area, bool fits, QString *copied)
{
    QWidget *view = area->viewport();
    // The check uses each line's natural text width, so a line that spills past the viewport
    // fails.
    for (QTextBlock block = area->document()->begin(); block.isValid(); block = block.next()) {
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const qreal width = block.layout()->lineAt(i).naturalTextWidth();
            QVERIFY2(
                width <= view->width(),
                qPrintable(QString("a line of %1 pixels in %2").arg(width).arg(view->width())));
        }
    }

    QTextCursor cursor(area->document());
    const QRect first = area->cursorRect(cursor);
    QVERIFY(first.top() >= 0);
    // The click lands at the centre of the cursor rectangle before the first character, placing
    // the cursor there.
    QTest::mouseClick(view, Qt::LeftButton, {}, first.center());
    QScrollBar *scroll = area->verticalScrollBar();
    QCOMPARE(scroll->isVisible(), !fits);
    // Scrolling to the bottom brings the last line into view, and the next check requires it to
    // lie fully inside the viewport.
    scroll->setValue(scroll->maximum());
    cursor.movePosition(QTextCursor::End);
    const QRect last = area->cursorRect(cursor);
    QVERIFY(last.top() >= 0 && last.bottom() < view->height());
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, last.center());
    // The clipboard is cleared first, so text left there earlier cannot pass for the copy.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
    *copied = QGuiApplication::clipboard()->text();
    if (fits) {
        // Above is the gap from the area's top edge to the first line, below the gap from the last
        // line to the area's bottom edge; centred text keeps them within 2 pixels.
        const int above = view->y() + first.top();
        const int below = area->height() - view->y() - last.bottom() - 1;
        QVERIFY2(qAbs(above - below) <= 2,
                 qPrintable(QString("%1 above, %2 below").arg(above).arg(below)));
    }
}
