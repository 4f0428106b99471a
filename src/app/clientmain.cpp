#include "app/clientmain.h"
#include "app/globals.h"
#include "app/instancechannel.h"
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
// windows to the end of the event loop. The launcher destroys guard and application afterwards.
extern "C" Q_DECL_EXPORT int tarnixClientMain(InstanceChannel *channel)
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
        QObject::connect(theUpdateProgress, &UpdateProgress::installerStarted, &mainWin,
                         &MainWin::exitApp);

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

        // A later start of the client asks for the main window instead of running itself.
        if (channel) {
            QObject::connect(channel, &InstanceChannel::showRequested, &mainWin, [&mainWin] {
                mainWin.setWindowState(mainWin.windowState() & ~Qt::WindowMinimized);
                mainWin.showMainWindow();
                mainWin.raise();
                mainWin.activateWindow();
            });
        }

        checkVersion();

        result = QApplication::exec();
    }
    return result;
}
