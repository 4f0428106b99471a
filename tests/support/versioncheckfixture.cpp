/*
 * Wires the version check's globals under one owner widget and forgets them again.
 * installVersionCheck creates the message, detail and progress dialogs and the network manager as
 * children of owner. VersionCheckRig points the version API at a test server first, wraps
 * afterReply so that each handled reply is counted, and calls clearVersionCheck from its
 * destructor. clearVersionCheck deletes nothing: it only nulls the pointers and drops the endpoint
 * overrides, and owner's deletion frees the objects.
 */
#include "support/versioncheckfixture.h"

#include "core/endpoints.h"
#include "core/globals.h"
#include "dialogs/msgdialog.h"
#include "mainwin/mainwin.h"
#include "support/httptestserver.h"
#include "support/modalrecorder.h"
#include "support/windowpointers.h"
#include "update/updatedetail.h"
#include "update/updateprogress.h"
#include "update/versioncheck.h"

#include <QAction>
#include <QNetworkAccessManager>
#include <QNetworkReply>

void installVersionCheck(QWidget *owner, ModalRecorder &recorder, QAction *updateAction,
                         std::function<void(QNetworkReply *)> afterReply)
{
    theMsgDialog = new MsgDialog(owner);
    theUpdateDetail = new UpdateDetail(owner);
    theUpdateProgress = new UpdateProgress(owner);
    // Only a MainWin owner gets the installerStarted connection; any other owner leaves the run
    // going when an installer starts.
    if (auto *mainWin = qobject_cast<MainWin *>(owner))
        QObject::connect(theUpdateProgress, &UpdateProgress::installerStarted, mainWin,
                         &MainWin::quitUnasked);
    recorder.watch(theMsgDialog);
    recorder.watch(theUpdateDetail);
    versionManager = new QNetworkAccessManager(owner);
    // owner is the connection's context, so the handler stops being called once owner is deleted.
    QObject::connect(versionManager, &QNetworkAccessManager::finished, owner,
                     [updateAction, afterReply](QNetworkReply *reply) {
                         handleVersionReply(reply, updateAction);
                         if (afterReply)
                             afterReply(reply);
                     });
}

void clearVersionCheck()
{
    clearWindowPointers();
    Endpoints::clearOverrides();
}

// updateAction is made a child of owner, which is declared first and so already built when this
// initializer runs.
VersionCheckRig::VersionCheckRig(const HttpTestServer &server,
                                 std::function<void(QNetworkReply *)> afterReply)
    : updateAction(new QAction(&owner))
{
    Endpoints::setOverride(Endpoints::VersionApi, server.url(VersionApiPath).toString());
    installVersionCheck(&owner, recorder, updateAction, [this, afterReply](QNetworkReply *reply) {
        ++handled;
        if (afterReply)
            afterReply(reply);
    });
}

VersionCheckRig::~VersionCheckRig()
{
    // The destructor body runs before the members go, so the globals are nulled while owner still
    // holds their objects.
    clearVersionCheck();
}
