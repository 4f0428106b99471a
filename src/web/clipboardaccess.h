#pragma once

#include <QString>

class QUrl;
class QWidget;

// The page's clipboard API as in a browser, on either engine. Writing works as the engine
// lets a page copy (execCommand('copy') on QtWebKit, which has no navigator.clipboard, and
// Chromium's own on Qt WebEngine). Reading asks the user once per origin, through the
// permissions: the page's script reaches the client for that through a prompt() that carries
// a mark of its own, which the engine files hand here instead of showing it.
class ClipboardAccess
{
public:
    // The script every page runs before its own: navigator.clipboard.readText asks the client,
    // and where the engine has no navigator.clipboard.writeText it copies as execCommand does.
    static QString pageScript();

    // Whether a prompt() of the page is the script's request to read the clipboard.
    static bool isReadRequest(const QString &message);
    // Answers such a request: the clipboard's text if the user lets origin read it (asked
    // over window the first time), or false.
    static bool read(QWidget *window, const QUrl &origin, QString *text);
};
