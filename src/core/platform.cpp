#include "core/platform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxyFactory>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>

#ifndef Q_OS_WIN
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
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

bool Platform::runningAsRoot()
{
#ifdef Q_OS_WIN
    return false;
#else
    return geteuid() == 0;
#endif
}

#ifndef Q_OS_WIN
namespace
{
// A signal handler may do almost nothing; it writes the signal's number into a pipe, which the
// event loop watches.
int signalPipe[2] = {-1, -1};

void writeSignal(int number)
{
    const char byte = char(number);
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = write(signalPipe[1], &byte, 1);
    errno = saved;
}
} // namespace
#endif

void Platform::onTerminationRequest(QObject *context, const std::function<void()> &quit)
{
#ifdef Q_OS_WIN
    Q_UNUSED(context)
    Q_UNUSED(quit)
#else
    if (signalPipe[0] < 0) {
        if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
    }
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [quit] {
        char bytes[16];
        while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        quit();
    });
    struct sigaction action = {};
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(number, &action, nullptr);
    // Once nobody is left to quit, the signals end the process again as they normally do.
    QObject::connect(context, &QObject::destroyed, [] {
        for (int number : {SIGTERM, SIGINT, SIGHUP})
            std::signal(number, SIG_DFL);
    });
#endif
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

bool Platform::createNewFile(const QString &path, int mode, QFile *file)
{
#ifdef Q_OS_WIN
    Q_UNUSED(mode)
    file->setFileName(path);
    return file->open(QIODevice::WriteOnly | QIODevice::NewOnly);
#else
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlink(QFile::encodeName(path).constData());
        errno = EIO;
        return false;
    }
    return true;
#endif
}

Platform::RenameResult Platform::renameNoReplace(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    // MoveFileEx without MOVEFILE_REPLACE_EXISTING, under Qt's rename, fails on a taken name.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
        return NameTaken;
    return QFile::rename(from, to) ? Renamed : RenameFailed;
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return Renamed;
    if (errno == EEXIST)
        return NameTaken;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return RenameFailed;
    // A file system without the no-replace rename: a hard link is made only where no name is,
    // and never through a link either.
    if (::link(source.constData(), target.constData()) != 0)
        return errno == EEXIST ? NameTaken : RenameFailed;
    ::unlink(source.constData());
    return Renamed;
#endif
}

QString Platform::makePrivateDirectory(const QString &parent, const QString &prefix)
{
#ifdef Q_OS_WIN
    QTemporaryDir dir(parent + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
    dir.setAutoRemove(false);
    return dir.isValid() ? dir.path() : QString();
#else
    QByteArray pattern = QFile::encodeName(parent + QLatin1Char('/') + prefix) + "XXXXXX";
    // mkdtemp makes it with mode 0700.
    if (!::mkdtemp(pattern.data()))
        return QString();
    return QFile::decodeName(pattern);
#endif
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

#ifdef Q_OS_WIN

QString Platform::privateDirectory(QString *problem)
{
    // Kernel objects and named pipes are per session there; nothing is kept in a directory.
    Q_UNUSED(problem);
    return QString();
}

void Platform::ensureHome() {}

bool Platform::openRegularFile(const QString &path, QFile *file, QIODevice::OpenMode mode)
{
    file->setFileName(path);
    return QFileInfo(path).isFile() && file->open(mode);
}

#else

QString Platform::privateDirectory(QString *problem)
{
    QString dir = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (dir.isEmpty()) {
        // In the user's own cache directory, not in the shared temporary one, where any other
        // user could make the directory first and so switch the guard off.
        QString cache = QFile::decodeName(qgetenv("XDG_CACHE_HOME"));
        if (cache.isEmpty() || QDir::isRelativePath(cache))
            cache = QDir::homePath() + QStringLiteral("/.cache");
        dir = cache + QStringLiteral("/tarnix-client");
        const QByteArray ownFallback = QFile::encodeName(dir);
        // Made private from the start; when someone else made it first, the checks below refuse it.
        if (!QDir().mkpath(cache) ||
            (::mkdir(ownFallback.constData(), 0700) != 0 && errno != EEXIST)) {
            *problem = QStringLiteral("cannot make %1: %2")
                           .arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
            return QString();
        }
    }
    struct stat info;
    if (::lstat(QFile::encodeName(dir).constData(), &info) != 0) {
        *problem = QStringLiteral("cannot use %1: %2")
                       .arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }
    if (S_ISLNK(info.st_mode))
        *problem = QStringLiteral("%1 is a symbolic link").arg(dir);
    else if (!S_ISDIR(info.st_mode))
        *problem = QStringLiteral("%1 is not a directory").arg(dir);
    else if (info.st_uid != ::getuid())
        *problem = QStringLiteral("%1 belongs to another user").arg(dir);
    else if (info.st_mode & (S_IWGRP | S_IWOTH))
        *problem = QStringLiteral("%1 can be written by other users").arg(dir);
    else
        return dir;
    return QString();
}

bool Platform::openRegularFile(const QString &path, QFile *file, QIODevice::OpenMode mode)
{
    // Opened before it is looked at, so that nothing can be swapped in between; without
    // O_NONBLOCK, opening a FIFO would wait for a writer for ever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !file->open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

void Platform::ensureHome()
{
    if (!qgetenv("HOME").isEmpty())
        return;
    if (const passwd *entry = ::getpwuid(::getuid())) {
        if (entry->pw_dir && *entry->pw_dir)
            ::setenv("HOME", entry->pw_dir, 1);
    }
}

#endif

bool Platform::killProcess(qint64 pid)
{
#ifdef Q_OS_WIN
    Q_UNUSED(pid)
    return false;
#else
    return pid > 0 && kill(static_cast<pid_t>(pid), SIGKILL) == 0;
#endif
}
