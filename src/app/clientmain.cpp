#include "app/clientmain.h"
#include "app/instancechannel.h"
#include "app/stylesheet.h"
#include "core/contrast.h"
#include "core/endpoints.h"
#include "core/globals.h"
#include "core/platform.h"
#include "core/proxycredentials.h"
#include "core/quitguard.h"
#include "core/screengeometry.h"
#include "core/windowstate.h"
#include "dialogs/msgdialog.h"
#include "dialogs/proxyauthdialog.h"
#include "dialogs/urlinputdialog.h"
#include "dialogs/versiondialog.h"
#include "floatwidget/floatwigdet.h"
#include "mainwin/mainwin.h"
#include "mainwin/tray.h"
#include "update/updatedetail.h"
#include "update/updateprogress.h"
#include "update/versioncheck.h"
#include "web/browsing.h"
#include "web/contextmenu.h"
#include "web/webpage.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QPalette>
#include <QPointer>

namespace
{
// Shows the main window on top of the others, also when it was hidden or minimised.
void bringForward(MainWin *mainWin)
{
    // A window that is shown, whole and already active is left as it is: showing it again
    // unmaps and maps it, which costs a WebEngine view a new frame for nothing.
    if (mainWin->isVisible() && !mainWin->isMinimized() && mainWin->isActiveWindow())
        return;
    mainWin->setWindowState(mainWin->windowState() & ~Qt::WindowMinimized);
    mainWin->showMainWindow();
    mainWin->raise();
    mainWin->activateWindow();
}

// The platform's selection colour, behind the white text of a chosen menu entry or selected
// text, is darkened in its own hue as far as the text needs to read at 4.5:1.
void makeSelectionReadable()
{
    QPalette palette = QApplication::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight,
                         Contrast::meeting(palette.color(group, QPalette::Highlight),
                                           palette.color(group, QPalette::HighlightedText), 4.5));
    }
    QApplication::setPalette(palette);
}

// What the pages do like a browser reaches the user through the tray's balloons, the message
// dialog and the main window.
void setUpBrowsing(MainWin *mainWin)
{
    auto *browsing = new Browsing(QUrl(Endpoints::startPageUrl(), QUrl::TolerantMode), mainWin);
    QObject::connect(browsing, &Browsing::balloonRequested, mainWin->tray(), &Tray::showBalloon);
    QObject::connect(browsing, &Browsing::mainWindowWanted, mainWin,
                     [mainWin] { bringForward(mainWin); });
    // Queued: the message runs modally, which must not happen inside the network's or the web
    // engine's own handlers.
    QObject::connect(
        browsing, &Browsing::downloadFailed, mainWin,
        [](const QString &name) {
            theMsgDialog->showMessage(
                MsgDialog::Error, QCoreApplication::translate("MainWin", "下载失败：%1").arg(name));
        },
        Qt::QueuedConnection);
}

// Once the user has opened the debug address dialog (the floating button's long press), the
// page's context menu offers the engine's inspector too.
class DebugEntryWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ContextMenu::offerInspector();
        return false;
    }
};

// A proxy that wants a password asks the user through the client's own dialog, for the
// version check here and for the download and the page where they are made.
void setUpProxyCredentials(MainWin *mainWin)
{
    auto *dialog = new ProxyAuthDialog(mainWin);
    ProxyCredentials &credentials = ProxyCredentials::instance();
    QObject::connect(dialog, &ProxyAuthDialog::answered, &credentials, &ProxyCredentials::settle);
    // Asked only while the main window, which deletes the dialog, is there.
    credentials.setAsker(
        [dialog = QPointer<ProxyAuthDialog>(dialog)](const QString &proxy, const QString &user) {
            if (dialog)
                dialog->ask(proxy, user);
        });
    credentials.watch(versionManager);
}
} // namespace

extern "C" Q_DECL_EXPORT void tarnixClientPrepare(int *argc, char ***argv)
{
    WebPage::prepareProcess(argc, argv);
}

// Everything the client does once it holds the single-instance guard, from building its
// windows to the end of the event loop. The launcher destroys guard and application afterwards.
extern "C" Q_DECL_EXPORT int tarnixClientMain(InstanceChannel *channel)
{
    int result = 0;
    // Before the first request of the page or the version check.
    Platform::useSystemProxy();
    makeSelectionReadable();
    {
        MainWin mainWin;

        // The other windows live as long as the main window, which deletes them.
        theFloatWidget = new FloatWigdet(&mainWin);
        theVersionDialog = new VersionDialog(&mainWin);
        theUrlInputDialog = new UrlInputDialog(&mainWin);
        theUpdateDetail = new UpdateDetail(&mainWin);
        theMsgDialog = new MsgDialog(&mainWin);
        theUpdateProgress = new UpdateProgress(&mainWin);
        setUpBrowsing(&mainWin);
        setUpProxyCredentials(&mainWin);

        // The lower layers report upward; only here do they meet the main window.
        QObject::connect(theUrlInputDialog, &UrlInputDialog::urlEntered, &mainWin,
                         &MainWin::loadUrl);
        theUrlInputDialog->installEventFilter(new DebugEntryWatch(theUrlInputDialog));
        // The update goes on without a question: the pages only get to save what they hold.
        QObject::connect(theUpdateProgress, &UpdateProgress::installerStarted, &mainWin,
                         &MainWin::quitUnasked);
        QObject::connect(theUpdateProgress, &UpdateProgress::forcedDownloadRunning, &mainWin,
                         &MainWin::holdPageForUpdate);
        // Asked to end from outside, where nobody can answer, the client ends as the update
        // does, so that nothing is lost.
        Platform::onTerminationRequest(&mainWin, [&mainWin] { mainWin.quitUnasked(); });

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
            QObject::connect(channel, &InstanceChannel::showRequested, &mainWin,
                             [&mainWin] { bringForward(&mainWin); });
        }

        checkVersion();

        {
            // A page that keeps the event loop from returning after quitting ends with the
            // process; the window state is written first.
            const QuitGuard quitGuard([&mainWin] { mainWin.flushWindowState(); });
            result = QApplication::exec();
        }
    }
    return result;
}
