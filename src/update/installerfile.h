#pragma once

#include <QFile>
#include <QString>

// The file an installer is downloaded into. The bytes go to a new hidden file beside the
// target, and only commit() gives it the target's name, replacing whatever entry held that
// name: an older installer, even a read-only one, or a symbolic link, whose target is never
// opened. Until then, and for good if the file is dropped unfinished, the name stays as it was.
class InstallerFile
{
public:
    explicit InstallerFile(const QString &path);
    // Removes the temporary file unless it was committed.
    ~InstallerFile();
    InstallerFile(const InstallerFile &) = delete;
    InstallerFile &operator=(const InstallerFile &) = delete;

    // Creates the temporary file; false when the directory cannot take it.
    bool open();
    bool write(const char *data, qint64 size);
    // Empties the temporary file, for a download that starts over.
    bool restart();
    // Where the bytes are until commit(), for reading them back.
    QString temporaryPath() const { return temporary.fileName(); }
    // Closes the temporary file and renames it to the target path.
    bool commit();

private:
    QString path;
    QFile temporary;
    bool committed = false;
};
