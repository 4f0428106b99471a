#pragma once

#include "mainwin/mainwin.h"
#include "support/modalrecorder.h"

class UpdateProgress;

// What a download runs in: the main window, shown, with the download dialog and the message
// dialog as its children and as the globals the update code uses, and a recorder watching both
// dialogs. The globals are cleared again before the windows go.
class DownloadWindows
{
public:
    DownloadWindows();
    ~DownloadWindows();

    MainWin mainWin;
    UpdateProgress *progress;
    ModalRecorder recorder;
};
