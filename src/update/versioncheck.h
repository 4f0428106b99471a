#pragma once

class QAction;
class QNetworkAccessManager;
class QNetworkReply;

// The manager for version requests only; the main window creates it and hands each of its
// finished replies to handleVersionReply.
extern QNetworkAccessManager *versionManager;

// Set once the user has asked for a check; from then on every reply is reported, failures
// and the up-to-date answer included.
extern bool manualCheck;

// How long a version request may take in all before it fails.
extern int versionRequestTimeoutMs;

// Asks the version API; the reply comes back through versionManager's finished signal.
void checkVersion();

// The tray menu's update entry: a check whose outcome is always reported. No request goes
// out while the download dialog is showing.
void manualCheckVersion();

// Validates one reply of the version API, marks updateAction's icon and offers, forces or
// reports accordingly. Runs the dialogs modally and releases the reply at the end.
void handleVersionReply(QNetworkReply *reply, QAction *updateAction);
