#include "mainwin/unreadbadge.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace
{
// Beyond this the badge reads "99+" anyway; the cap only keeps the number in range.
constexpr int CountCap = 1000;
// The badge's red and the digits' white stay 4.5:1 apart.
const QColor BadgeColour(0xc6, 0x28, 0x28);
} // namespace

int UnreadBadge::countIn(const QString &title)
{
    int i = 0;
    while (i < title.size() && title.at(i).isSpace())
        ++i;
    if (i >= title.size() || title.at(i) != QLatin1Char('('))
        return 0;
    ++i;
    int count = 0;
    int digits = 0;
    while (i < title.size() && title.at(i) >= QLatin1Char('0') && title.at(i) <= QLatin1Char('9')) {
        count = qMin(CountCap, count * 10 + title.at(i).digitValue());
        ++digits;
        ++i;
    }
    if (digits == 0 || i >= title.size() || title.at(i) != QLatin1Char(')'))
        return 0;
    return count;
}

QString UnreadBadge::text(int count)
{
    if (count <= 0)
        return QString();
    if (count > 99)
        return QStringLiteral("99+");
    return QString::number(count);
}

QIcon UnreadBadge::draw(const QIcon &icon, int count)
{
    const QString label = text(count);
    if (label.isEmpty())
        return icon;
    QIcon badged;
    // Drawn at the sizes trays ask for, so that no tray scales the digits into a blur.
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = icon.pixmap(side, side);
        if (pixmap.isNull())
            continue;
        pixmap = pixmap.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(qMax(7, side * 11 / 24));
        painter.setFont(font);
        const int height = qMax(8, side * 5 / 8);
        const int width =
            qMin(side, qMax(height, painter.fontMetrics().horizontalAdvance(label) + height / 3));
        const QRectF badge(side - width, 0, width, height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(BadgeColour);
        painter.drawRoundedRect(badge, height / 2.0, height / 2.0);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, label);
        painter.end();
        badged.addPixmap(pixmap);
    }
    return badged;
}
