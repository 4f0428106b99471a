#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh, empty working directory for as long as the object lives: the client writes
// ./config.dat and its downloads into the working directory. The previous working directory
// comes back, and the scratch directory is removed, when the object goes.
class ScratchDir
{
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    // Created and made the working directory.
    bool isValid() const { return entered; }
    QString path() const { return dir.path(); }
    QString filePath(const QString &name) const { return dir.filePath(name); }

private:
    QTemporaryDir dir;
    QString previous;
    bool entered = false;
};
