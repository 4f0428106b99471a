/*
 * Defines the global window pointers, each null until start-up assigns it.
 */
#include "core/globals.h"

MainWin *theMainWin = nullptr;
FloatWigdet *theFloatWidget = nullptr;
VersionDialog *theVersionDialog = nullptr;
UrlInputDialog *theUrlInputDialog = nullptr;
UpdateDetail *theUpdateDetail = nullptr;
MsgDialog *theMsgDialog = nullptr;
UpdateProgress *theUpdateProgress = nullptr;
QDesktopWidget *theDesktop = nullptr;
