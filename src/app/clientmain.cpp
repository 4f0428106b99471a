#include "app/globals.h"
#include "app/platform.h"
#include "app/screengeometry.h"
#include "app/stylesheet.h"
#include "app/windowstate.h"
#include "dialogs/msgdialog.h"
#include "dialogs/urlinputdialog.h"
#include "dialogs/versiondialog.h"
#include "floatwidget/floatwigdet.h"
#include "mainwin/mainwin.h"
#include "update/updatedetail.h"
#include "update/updateprogress.h"
#include "update/versioncheck.h"

#include <QApplication>
#include <QDesktopWidget>

// Everything the client does once it holds the single-instance guard, from building its
// windows to the end of the event loop. The launcher (main.cpp) loads this module and calls it
// with the application object already made, and destroys guard and application afterwards.
extern "C" Q_DECL_EXPORT int tarnixClientMain()
{
    int result = 0;
    {
        MainWin mainWin;

        // The other windows live as long as the main window, which deletes them.
        theFloatWidget = new FloatWigdet(&mainWin);
        theVersionDialog = new VersionDialog(&mainWin);
        theUrlInputDialog = new UrlInputDialog(&mainWin);
        theUpdateDetail = new UpdateDetail(&mainWin);
        theMsgDialog = new MsgDialog(&mainWin);
        theUpdateProgress = new UpdateProgress(&mainWin);

        // The lower layers report upward; only here do they meet the main window.
        QObject::connect(theUrlInputDialog, &UrlInputDialog::urlEntered, &mainWin,
                         &MainWin::loadUrl);
        QObject::connect(theUpdateProgress, &UpdateProgress::installerStarted, &mainWin,
                         &MainWin::exitApp);
        // Asked to end from outside, the client ends as its own exit does, so nothing is lost.
        Platform::onTerminationRequest(&mainWin, [&mainWin] { mainWin.exitApp(); });

        theDesktop = QApplication::desktop();
        const QSize screen = ScreenGeometry::screenSize();
        const int sw = screen.width();
        const int sh = screen.height();

        const WindowState state = loadWindowState();
        mainWin.applyGeometry(restoredMainRect(state, sw, sh, mainWin.minimumSize()));
        mainWin.setWindowOpacity(1.0);
        mainWin.setAttribute(Qt::WA_TranslucentBackground, true);

        QString sheet;
        if (StyleSheet::load(QStringLiteral(":/sheet/style.txt"), &sheet))
            mainWin.setStyleSheet(sheet);

        mainWin.show();

        const QSize floatSize = theFloatWidget->size();
        theFloatWidget->setGeometry(QRect(restoredFloatPos(state, sw, sh, floatSize), floatSize));
        theFloatWidget->show();

        checkVersion();

        result = QApplication::exec();
    }
    return result;
}
