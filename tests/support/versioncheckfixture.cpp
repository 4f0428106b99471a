#include "support/versioncheckfixture.h"

#include "app/endpoints.h"
#include "app/globals.h"
#include "dialogs/msgdialog.h"
#include "support/modalrecorder.h"
#include "update/updatedetail.h"
#include "update/updateprogress.h"
#include "update/versioncheck.h"

#include <QNetworkAccessManager>

void installVersionCheck(QWidget *owner, ModalRecorder &recorder)
{
    theMsgDialog = new MsgDialog(owner);
    theUpdateDetail = new UpdateDetail(owner);
    theUpdateProgress = new UpdateProgress(owner);
    recorder.watch(theMsgDialog);
    recorder.watch(theUpdateDetail);
    versionManager = new QNetworkAccessManager(owner);
}

void clearVersionCheck()
{
    theMsgDialog = nullptr;
    theUpdateDetail = nullptr;
    theUpdateProgress = nullptr;
    versionManager = nullptr;
    Endpoints::clearOverrides();
}
