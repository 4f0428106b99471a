/*
 * File helpers for tests: reading a whole file, and building a long shell script.
 */
#include "support/files.h"

#include <QFile>

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QByteArray paddedScript(const QByteArray &command)
{
    QByteArray script = "#!/bin/sh\n" + command + "\n";
    // 20000 comment lines make the script long, and the shell ignores them.
    for (int i = 0; i < 20000; ++i)
        script += "# padding line " + QByteArray::number(i) + "\n";
    return script;
}
