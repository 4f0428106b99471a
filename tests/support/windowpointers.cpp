#include "support/windowpointers.h"

#include "app/globals.h"
#include "update/versioncheck.h"

void clearWindowPointers()
{
    theMainWin = nullptr;
    theFloatWidget = nullptr;
    theVersionDialog = nullptr;
    theUrlInputDialog = nullptr;
    theUpdateDetail = nullptr;
    theMsgDialog = nullptr;
    theUpdateProgress = nullptr;
    versionManager = nullptr;
}
