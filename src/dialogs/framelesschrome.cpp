#include "dialogs/framelesschrome.h"

#include <QDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

void FramelessChrome::paintShadow(QWidget *window, const QColor &fill)
{
    const int w = window->width();
    const int h = window->height();

    QPainterPath content;
    content.setFillRule(Qt::WindingFill);
    content.addRect(QRectF(Margin, Margin, w - 2 * Margin, h - 2 * Margin));

    QPainter painter(window);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(content, QBrush(fill, Qt::SolidPattern));

    QColor color(0, 0, 0);
    for (int i = 0; i < Margin; ++i) {
        const int k = Margin - i;
        QPainterPath ring;
        ring.setFillRule(Qt::WindingFill);
        ring.addRect(QRectF(k, k, w - 2 * k, h - 2 * k));
        color.setAlpha(static_cast<int>(150 - 50 * qSqrt(i)));
        painter.setPen(color);
        painter.drawPath(ring);
    }
}

void FramelessChrome::applyDialogWindowSetup(QDialog *dialog)
{
    dialog->setAttribute(Qt::WA_TranslucentBackground, true);
    dialog->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    dialog->setWindowFlags(dialog->windowFlags() &
                           ~(Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint));
}

void FramelessChrome::press(const QWidget *window, const QMouseEvent *event)
{
    pressWindowPos = window->pos();
    pressGlobalPos = event->globalPos();
    dragOffset = pressGlobalPos - pressWindowPos;
}

void FramelessChrome::move(QWidget *window, const QMouseEvent *event) const
{
    window->move(event->globalPos() - dragOffset);
}
