#pragma once

#include <QProcess>
#include <QString>

// A process that dies with the test program, so that a test killed by its watchdog or a crash
// leaves no client behind.
class ChildProcess : public QProcess
{
protected:
    void setupChildProcess() override;
};

// Whether the process holds an exclusive lock on one of the files in a directory: the
// single-instance guard's lock file, which only the one running instance holds.
bool holdsLockIn(qint64 pid, const QString &dirPath);
