#include "support/downloadwindows.h"

#include "core/globals.h"
#include "dialogs/msgdialog.h"
#include "support/windowpointers.h"
#include "update/updateprogress.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTest>

DownloadWindows::DownloadWindows()
{
    mainWin.show();
    // On X, Qt 5 keeps the window last under the pointer as a bare pointer that the window's
    // destruction does not clear, and the next modal dialog looks at it: the pointer is brought
    // into this main window, so that the window of an earlier run, deleted, is not the one
    // under it when the download dialog opens.
    if (QGuiApplication::platformName() == QLatin1String("xcb") &&
        QTest::qWaitForWindowExposed(&mainWin)) {
        QCursor::setPos(mainWin.mapToGlobal(mainWin.rect().center()));
        if (!QTest::qWaitFor([this] { return mainWin.underMouse(); }))
            qWarning("the pointer did not reach the main window");
    }
    progress = new UpdateProgress(&mainWin);
    theUpdateProgress = progress;
    QObject::connect(progress, &UpdateProgress::installerStarted, &mainWin, &MainWin::quitUnasked);
    theMsgDialog = new MsgDialog(&mainWin);
    recorder.watch(progress);
    recorder.watch(theMsgDialog);
}

DownloadWindows::~DownloadWindows()
{
    clearWindowPointers();
}
