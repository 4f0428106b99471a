#pragma once

#include <QByteArray>
#include <QString>

// The whole file, or a marker that no file content equals when it cannot be read.
QByteArray readFile(const QString &path);

// A shell script that runs command and then has enough comment lines to reach a client over
// HTTP in many pieces.
QByteArray paddedScript(const QByteArray &command);
