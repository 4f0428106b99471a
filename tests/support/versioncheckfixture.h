#pragma once

#include <QString>

#include <functional>

class ModalRecorder;
class QAction;
class QNetworkReply;
class QWidget;

// The version API's path and query, as the client asks for it; tests serve it themselves.
inline const QString VersionApiPath = QStringLiteral("/services/enterprise/app_version?app_id=5");

// Wires the version check as start-up does: its dialogs and network manager, all children of
// owner (a main window also ends the run when the installer starts), and every reply handed to the reply handler with updateAction as the tray menu's
// entry; afterReply, when given, runs once the handler has returned. The recorder watches the
// dialogs a version reply can open.
void installVersionCheck(QWidget *owner, ModalRecorder &recorder, QAction *updateAction,
                         std::function<void(QNetworkReply *)> afterReply = {});

// Forgets the version check's globals, which owner is about to delete, and the endpoint
// overrides.
void clearVersionCheck();
