#include "app/platform.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxyFactory>
#include <QProcess>

#ifndef Q_OS_WIN
#include <cstdio>
#endif

qint64 Platform::monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

bool Platform::startInstaller(const QString &path)
{
#ifndef Q_OS_WIN
    // A downloaded file carries no execute permission on Unix.
    QFile file(path);
    if (!file.setPermissions(file.permissions() | QFileDevice::ExeOwner))
        return false;
#endif
    QString program = path;
    // A bare file name would be looked up on PATH; name the file in the working directory.
    if (!program.contains(QLatin1Char('/')))
        program.prepend(QStringLiteral("./"));
    return QProcess::startDetached(program, QStringList());
}

void Platform::useSystemProxy()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Qt reads only the lower-case names, many company set-ups write the upper-case ones. The
    // page's engine and the started installer see the same values.
    for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy"}) {
        const QByteArray upper = QByteArray(name).toUpper();
        if (qEnvironmentVariableIsEmpty(name) && !qEnvironmentVariableIsEmpty(upper.constData()))
            qputenv(name, qgetenv(upper.constData()));
    }
#endif
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

bool Platform::replaceFile(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    // Qt's rename never replaces an existing file.
    QFile::remove(to);
    return QFile::rename(from, to);
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}
