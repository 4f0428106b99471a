#include "support/downloadwindows.h"

#include "core/globals.h"
#include "dialogs/msgdialog.h"
#include "support/windowpointers.h"
#include "update/updateprogress.h"

DownloadWindows::DownloadWindows()
{
    mainWin.show();
    progress = new UpdateProgress(&mainWin);
    theUpdateProgress = progress;
    QObject::connect(progress, &UpdateProgress::installerStarted, &mainWin, &MainWin::exitApp);
    theMsgDialog = new MsgDialog(&mainWin);
    recorder.watch(progress);
    recorder.watch(theMsgDialog);
}

DownloadWindows::~DownloadWindows()
{
    clearWindowPointers();
}
