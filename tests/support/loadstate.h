#ifndef LOADSTATE_H
#define LOADSTATE_H

#include "mainwin/mainwin.h"

#include <QGroupBox>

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

#endif
