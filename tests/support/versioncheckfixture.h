#pragma once

#include "support/modalrecorder.h"

#include <QString>
#include <QWidget>

#include <functional>

class HttpTestServer;
class QAction;
class QNetworkReply;

// The version API's path and query, as the client asks for it; tests serve it themselves.
inline const QString VersionApiPath = QStringLiteral("/services/enterprise/app_version?app_id=5");

// Wires the version check as start-up does: its dialogs and network manager, all children of
// owner (a main window also ends the run when the installer starts), and every reply handed to
// the reply handler with updateAction as the tray menu's entry; afterReply, when given, runs
// once the handler has returned. The recorder watches the dialogs a version reply can open.
void installVersionCheck(QWidget *owner, ModalRecorder &recorder, QAction *updateAction,
                         std::function<void(QNetworkReply *)> afterReply = {});

// Forgets the version check's globals, which owner is about to delete, and the endpoint
// overrides.
void clearVersionCheck();

// The version check wired as start-up wires it, asking server's version API: owner holds its
// dialogs, updateAction stands for the tray menu's entry, the recorder watches what a reply
// opens and handled counts the replies handled. All of it is forgotten again when it goes.
class VersionCheckRig
{
public:
    // afterReply, when given, runs for each reply after it is handled and counted.
    explicit VersionCheckRig(const HttpTestServer &server,
                             std::function<void(QNetworkReply *)> afterReply = {});
    ~VersionCheckRig();
    VersionCheckRig(const VersionCheckRig &) = delete;
    VersionCheckRig &operator=(const VersionCheckRig &) = delete;

    QWidget owner;
    QAction *const updateAction;
    ModalRecorder recorder;
    int handled = 0;
};
