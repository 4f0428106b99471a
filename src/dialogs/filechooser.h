#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The file dialog a page's file input opens, the same on either engine: the platform's file
// dialog through QFileDialog, modal over the window the page lives in. It opens in the folder
// of the run's last choice, at first the user's home folder.
class FileChooser
{
public:
    enum Mode {
        OneFile, // an existing file
        Files,   // one or more existing files
        Folder,  // an existing folder
        SaveAs,  // a file name to write to, which may not exist yet
    };

    // Asks the user over the window of page and returns the absolute paths chosen; nothing when
    // the user cancelled or the window went away meanwhile. suggested, when given, is
    // selected at first. While one is open, a second request shows nothing and returns nothing,
    // as a browser opens one file dialog at a time.
    static QStringList choose(QWidget *page, Mode mode, const QString &suggested = QString());

    static bool isOpen();
};
