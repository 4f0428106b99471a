#pragma once

#include "tarnix_version.h"

class MainWin;
class FloatWigdet;
class VersionDialog;
class UrlInputDialog;
class UpdateDetail;
class MsgDialog;
class UpdateProgress;
class QDesktopWidget;

// The client's own version; shown to the user and sent to the web application as "%1".arg(it).
constexpr double CLIENT_VERSION = TARNIX_VERSION_NUMBER;

// Long-lived windows of the one run, set once at start-up and never changed afterwards.
// All of them are children of the main window, which deletes them.
extern MainWin *theMainWin;
extern FloatWigdet *theFloatWidget;
extern VersionDialog *theVersionDialog;
extern UrlInputDialog *theUrlInputDialog;
extern UpdateDetail *theUpdateDetail;
extern MsgDialog *theMsgDialog;
extern UpdateProgress *theUpdateProgress;
extern QDesktopWidget *theDesktop;
