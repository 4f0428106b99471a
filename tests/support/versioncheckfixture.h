#pragma once

#include <QString>

class ModalRecorder;
class QWidget;

// The version API's path and query, as the client asks for it; tests serve it themselves.
inline const QString VersionApiPath = QStringLiteral("/services/enterprise/app_version?app_id=5");

// Gives the version check its dialogs and network manager, all children of owner, and has the
// recorder watch the dialogs a version reply can open.
void installVersionCheck(QWidget *owner, ModalRecorder &recorder);

// Forgets the version check's globals, which owner is about to delete, and the endpoint
// overrides.
void clearVersionCheck();
