/*
 * Shows one QFileDialog at a time, guarded by a flag, and remembers the folder of the last
 * accepted choice for the next dialog.
 */
#include "dialogs/filechooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace
{
bool chooserOpen = false;
// Where the next dialog opens: the folder of the last choice of this run.
QString lastFolder;
} // namespace

QStringList FileChooser::choose(QWidget *page, Mode mode, const QString &suggested)
{
    if (chooserOpen)
        return {};
    chooserOpen = true;
    // Held by a QPointer because exec runs a nested event loop in which the parent window, and the
    // dialog with it, may be destroyed.
    QPointer<QFileDialog> dialog = new QFileDialog(page ? page->window() : nullptr);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setDirectory(lastFolder.isEmpty() ? QDir::homePath() : lastFolder);
    switch (mode) {
    case OneFile:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case Files:
        dialog->setFileMode(QFileDialog::ExistingFiles);
        break;
    case Folder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    case SaveAs:
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        break;
    }
    if (!suggested.isEmpty())
        dialog->selectFile(suggested);
    const bool chosen = dialog->exec() == QDialog::Accepted;
    // Cleared before the check below, so a dialog destroyed with its window still lets the next
    // request open one.
    chooserOpen = false;
    // The window may have gone while the dialog was open, and the dialog with it.
    if (!dialog)
        return {};
    QStringList files;
    if (chosen) {
        for (const QString &file : dialog->selectedFiles())
            files.append(QDir::cleanPath(QFileInfo(file).absoluteFilePath()));
        lastFolder = dialog->directory().absolutePath();
    }
    delete dialog;
    return files;
}

bool FileChooser::isOpen()
{
    return chooserOpen;
}
