/*
 * Nulls each global pointer and deletes nothing; freeing the objects is left to their parents.
 */
#include "support/windowpointers.h"

#include "core/globals.h"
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
