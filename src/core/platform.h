#pragma once

#include <QIODevice>
#include <QString>
#include <QtGlobal>

#include <functional>

class QFile;
class QObject;

// The few things that differ between the desktop platforms the client is built for.
class Platform
{
public:
    // Milliseconds from a monotonic wall clock: idle time counts, processor time does not.
    static qint64 monotonicMs();

    // Starts a downloaded installer as a program of its own, without arguments and without
    // waiting for it. Where files need an execute permission it is given to the owner first.
    static bool startInstaller(const QString &path);

    // Opens path for reading when it is a regular file (or a link to one) and leaves file
    // unopened otherwise. Never blocks: a FIFO or a device at that name is not read.
    static bool openRegularFile(const QString &path, QFile *file, QIODevice::OpenMode mode);

    // A directory that only this user can write, for the single-instance lock and socket:
    // $XDG_RUNTIME_DIR when it is set, else "tarnix-client" made with mode 0700 in the user's
    // cache directory ($XDG_CACHE_HOME, or ~/.cache), where no other user can make it first. A
    // symbolic link, a directory of another user or one that others may write is refused: the
    // result is then empty and problem says why.
    static QString privateDirectory(QString *problem);

    // Where HOME is unset or empty, sets it to the user's home from the password database, so
    // that web storage and Qt's own files go there rather than to the root directory.
    static void ensureHome();
    // True when the process runs with the administrator's rights.
    static bool runningAsRoot();

    // Runs quit on the GUI thread, from the event loop, when the process is asked to end
    // (SIGTERM, SIGINT, SIGHUP: a logout, Ctrl-C, a closed terminal), for as long as context
    // lives. Without it those signals would kill the process before the web engine could write
    // its storage out.
    static void onTerminationRequest(QObject *context, const std::function<void()> &quit);

    // Sends the client's own requests through the proxies of the system configuration. On
    // Linux that is http_proxy, https_proxy and no_proxy, which are also read in upper case
    // when the lower-case name is not set.
    static void useSystemProxy();

    // Creates a new file at path and opens it for writing into file, with mode (less the umask)
    // for its permissions. Fails, with errno EEXIST, when anything is at path, a symbolic link
    // included, dangling or not: nothing is ever opened through a link or truncated.
    static bool createNewFile(const QString &path, int mode, QFile *file);

    // Gives the file at from the name to in one step, only if nothing holds that name yet: no
    // file, no directory, no symbolic link (dangling or not). Never copies, never follows a link.
    enum RenameResult { Renamed, NameTaken, RenameFailed };
    static RenameResult renameNoReplace(const QString &from, const QString &to);

    // Makes a new directory in parent, named prefix and six random characters, that only this
    // user may enter; empty when none could be made.
    static QString makePrivateDirectory(const QString &parent, const QString &prefix);

    // Gives the file at from the name to in one step, replacing whatever entry holds that name
    // (a read-only file, or a symbolic link, which is replaced and not followed) but not a
    // directory.
    static bool replaceFile(const QString &from, const QString &to);

    // Ends a process of the client's own at once, giving it no chance to run anything more:
    // for a helper process that has stopped answering. False when there was none to end.
    static bool killProcess(qint64 pid);
};
