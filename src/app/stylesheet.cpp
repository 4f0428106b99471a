/*
 * Loads the bundled widget style sheet, cutting its bytes at the first zero byte and reading them
 * as Latin-1.
 */
#include "app/stylesheet.h"

#include <QFile>

QString StyleSheet::fromBytes(const QByteArray &bytes)
{
    const int end = bytes.indexOf('\0');
    return QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
}

bool StyleSheet::load(const QString &path, QString *text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *text = fromBytes(file.readAll());
    return true;
}
