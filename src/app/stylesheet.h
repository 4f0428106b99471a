#pragma once

#include <QByteArray>
#include <QString>

// The widget style sheet of the resource bundle.
class StyleSheet
{
public:
    // The sheet's text: the bytes up to the first zero byte, read as Latin-1.
    static QString fromBytes(const QByteArray &bytes);

    // Reads the sheet at path; false when it cannot be opened.
    static bool load(const QString &path, QString *text);
};
