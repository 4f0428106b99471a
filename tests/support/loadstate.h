#ifndef LOADSTATE_H
#define LOADSTATE_H

#include "core/endpoints.h"
#include "mainwin/mainwin.h"

#include <QGroupBox>
#include <QTcpServer>

// What the main window shows over its page, read from the form the style sheet also selects on.
inline QGroupBox *box(MainWin &w, const char *name)
{
    return w.findChild<QGroupBox *>(name);
}

inline bool overlayShown(MainWin &w)
{
    return !box(w, "attrGroup")->isHidden();
}

inline bool coverShown(MainWin &w)
{
    return !box(w, "loadingcont")->isHidden();
}

// Points the start page at a loopback port that nobody listens on, so that every load of it is
// refused at once; false when no free port could be found.
inline bool refuseStartPage()
{
    QTcpServer closed;
    if (!closed.listen(QHostAddress::LocalHost))
        return false;
    const quint16 port = closed.serverPort();
    closed.close();
    Endpoints::setOverride(Endpoints::StartPage,
                           QString("http://127.0.0.1:%1/#/login/1.06").arg(port));
    return true;
}

#endif
