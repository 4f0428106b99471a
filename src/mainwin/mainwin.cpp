#include "mainwin/mainwin.h"
#include "ui_mainwin.h"

#include "core/endpoints.h"
#include "core/quitguard.h"
#include "core/windowstate.h"
#include "dialogs/keyboardaccess.h"
#include "dialogs/pagedialog.h"
#include "mainwin/tray.h"
#include "mainwin/unreadbadge.h"
#include "update/versioncheck.h"
#include "web/pageleave.h"
#include "web/webpage.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMovie>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QWindow>

namespace
{
int timeoutMs = 30000;

// A movie does not look for an @2x file by itself; its reader gives the frames of one the
// pixel ratio that the file name states, so the label draws them at the nominal size.
QString loadingAnimation(const QWidget *label)
{
    return label->devicePixelRatioF() > 1.0 ? QStringLiteral(":/ani/animate/loading@2x.gif")
                                            : QStringLiteral(":/ani/animate/loading.gif");
}

QUrl startPage()
{
    return QUrl(Endpoints::startPageUrl(), QUrl::TolerantMode);
}
} // namespace

MainWin::MainWin(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainWin)
{
    ui->setupUi(this);
    // Web storage is kept across runs in the user's cache; it is set up before the first page
    // is made, which fixes where the page keeps it, and after the form, so that what the
    // engine keeps for the pages is deleted after them.
    WebPage::setUpStorage(this, QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    // The title bar's button is reached with Tab, never by a click or at start, so a key typed
    // for the page cannot press it; Return presses it as Space does once it shows the focus.
    ui->closeButton->setFocusPolicy(Qt::TabFocus);
    KeyboardAccess::pressOnReturn(ui->closeButton);
    KeyboardAccess::pressOnReturn(ui->refreshButton);
    setUpWebView(QRect(10, 0, 750, 450));
    ui->logocont->setCursor(QCursor(Qt::ArrowCursor));
    setAttribute(Qt::WA_TranslucentBackground, true);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);

    versionManager = new QNetworkAccessManager(this);
    manualCheck = false;

    connect(versionManager, SIGNAL(finished(QNetworkReply *)), this,
            SLOT(finishedSlot(QNetworkReply *)));

    loadingMovie = new QMovie(loadingAnimation(ui->loadgif), QByteArray(), this);
    ui->loadgif->setMovie(loadingMovie);
    loadingMovie->start();

    trayPart = new Tray(this);
    showTrayIcon();

    region = RegionNone;
    setMinimumHeight(530);
    setMinimumWidth(770);

    // Escape takes a page out of full screen, whatever the engine does with the key.
    leaveFullScreen = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    leaveFullScreen->setEnabled(false);
    connect(leaveFullScreen, &QShortcut::activated, this, [this] { page->exitFullScreen(); });

    refreshTimer = new QTimer(this);
    connect(refreshTimer, SIGNAL(timeout()), this, SLOT(refresh_timeout()));
    refreshTimer->start(timeoutMs);
    // The window's flags are final now (setting them drops the focus inside): the page holds
    // the keyboard when the window first becomes active.
    page->setFocus(Qt::OtherFocusReason);
    // Last, as some addresses (about:blank) finish loading at once.
    page->load(startPage());
}

MainWin::~MainWin()
{
    delete ui;
}

void MainWin::applyGeometry(const QRect &rect)
{
    const int w = rect.width();
    const int h = rect.height();
    if (w < minimumWidth() || h < minimumHeight())
        return;
    setGeometry(rect);

    ui->closeButton->move(w - 70, 10);
    ui->main_win_title->setGeometry(0, 0, w, 70);
    ui->logocont->setGeometry(10, 10, w - 20, 60);
    ui->webBox->setGeometry(0, 70, w, h - 70);
    ui->attrGroup->resize(w - 20, h - 80);
    ui->loadingcont->resize(w - 20, h - 80);
    const QSize gif = ui->loadgif->size();
    ui->loadgif->move((w - 20 - gif.width()) / 2, (h - 80 - gif.height()) / 2);
    const QSize button = ui->refreshButton->size();
    ui->refreshButton->move((w - 20 - button.width()) / 2, ui->loadgif->y() + 30);
    const QSize tips = ui->tipsCont->size();
    ui->tipsCont->move((w - 20 - tips.width()) / 2,
                       (h - 80 - tips.height()) / 2 - 30 - tips.height());
    page->resize(w - 20, h - 80);
    ui->rightborder->setGeometry(w - 10, 0, 10, h);
    ui->leftborder->setGeometry(0, 0, 10, h);
    ui->bottomborder->setGeometry(0, h - 10, w, 10);
    ui->topborder->setGeometry(0, 0, w, 10);
}

void MainWin::updateResizeRegion(const QPoint &globalPos)
{
    region = FramelessChrome::borderRegionAt(globalFrame(), globalPos);
    setCursor(QCursor(FramelessChrome::cursorFor(region)));
}

QRect MainWin::globalFrame() const
{
    return QRect(mapToGlobal(QPoint(0, 0)), mapToGlobal(QPoint(width() - 1, height() - 1)));
}

void MainWin::keyPressEvent(QKeyEvent *event)
{
    // The window has no keys of its own: everything typed goes to the page.
    page->sendKey(event);
}

void MainWin::setLoadTimeout(int ms)
{
    timeoutMs = ms;
}

int MainWin::loadTimeout()
{
    return timeoutMs;
}

void MainWin::load_finished(bool status)
{
    qDebug("load_finished %d", status ? 1 : 0);
    // The held load's end leaves the cover up: the page is to load again, not to fail.
    if (pageHeld)
        return;
    refreshTimer->stop();
    loadingMovie->stop();
    ui->loadingcont->hide();
    if (status)
        ui->attrGroup->hide();
    page->setCovered(!ui->attrGroup->isHidden());
    keyboardToWhatShows();
}

void MainWin::keyboardToWhatShows()
{
    // The keyboard never stays on what the overlay hides: with the failure notice up it moves
    // from the page to "重试", and back to the page once the page shows.
    QWidget *focus = focusWidget();
    const bool inPage = focus && (focus == page || page->isAncestorOf(focus));
    if (ui->attrGroup->isVisibleTo(this) && inPage)
        ui->refreshButton->setFocus(Qt::OtherFocusReason);
    else if (!ui->attrGroup->isVisibleTo(this) && focus == ui->refreshButton)
        page->setFocus(Qt::OtherFocusReason);
}

void MainWin::refresh_timeout()
{
    qDebug("time out ");
    refreshTimer->stop();
    loadingMovie->stop();
    // The view keeps loading: should it still finish, load_finished takes the notice away.
    ui->loadingcont->hide();
    keyboardToWhatShows();
}

void MainWin::page_crashed()
{
    qDebug("page crashed");
    refreshTimer->stop();
    loadingMovie->stop();
    ui->loadingcont->hide();
    // Over a page that had loaded, the overlay comes back with the notice and "重试".
    ui->attrGroup->show();
    page->setCovered(true);
    keyboardToWhatShows();
}

void MainWin::page_title_changed()
{
    const QString title = page->title().trimmed();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Tarnix")
                                   : title + QStringLiteral(" - Tarnix"));
    if (trayPart)
        trayPart->setUnreadCount(UnreadBadge::countIn(title));
}

void MainWin::load_progress(int) {}

void MainWin::holdPageForUpdate(bool hold)
{
    if (hold) {
        // Only a load under way is held: a page that shows may hold the user's work.
        if (pageHeld || !refreshTimer->isActive())
            return;
        pageHeld = true;
        refreshTimer->stop();
        loadingMovie->stop();
        page->stop();
        return;
    }
    if (!pageHeld)
        return;
    pageHeld = false;
    loadingMovie->start();
    page->load(startPage());
    refreshTimer->start(timeoutMs);
}

void MainWin::on_refreshButton_clicked()
{
    pageHeld = false;
    ui->loadingcont->show();
    loadingMovie->start();
    setUpWebView(page->geometry());
    page->load(startPage());
    refreshTimer->start(timeoutMs);
}

void MainWin::setUpWebView(const QRect &geometry)
{
    WebPage *old = page;
    page = WebPage::create(ui->webBox);
    page->setObjectName(QStringLiteral("webView"));
    page->setGeometry(geometry);
    connect(page, &WebPage::loadProgress, this, &MainWin::load_progress);
    connect(page, &WebPage::loadFinished, this, &MainWin::load_finished);
    connect(page, &WebPage::crashed, this, &MainWin::page_crashed);
    connect(page, &WebPage::titleChanged, this, &MainWin::page_title_changed);
    connect(this, &MainWin::webview_reload, page, &WebPage::reload);
    page->setFullScreenHandler([this](bool on) { return setPageFullScreen(on); });
    page->show();
    ui->attrGroup->raise();
    page->setCovered(!ui->attrGroup->isHidden());
    // Reading order for Tab: the title bar's button, the retry button, then the page, which
    // holds the keyboard so that typing at start goes to its login form.
    QWidget::setTabOrder(ui->closeButton, ui->refreshButton);
    QWidget::setTabOrder(ui->refreshButton, page);
    page->setFocus(Qt::OtherFocusReason);

    if (old) {
        // The new page starts in the window as it was.
        setPageFullScreen(false);
        // A replaced page would otherwise go on loading and running its scripts for the rest
        // of the run; its end no longer concerns the window.
        old->disconnect(this);
        disconnect(old);
        old->stop();
        old->hide();
        old->deleteLater();
    }
    page_title_changed();
}

void MainWin::loadUrl(const QString &address)
{
    // The load under way ends first, so its end does not take down the cover of the new one.
    pageHeld = false;
    page->stop();
    loadingMovie->start();
    ui->loadingcont->show();
    page->load(QUrl(address, QUrl::TolerantMode));
    // An address that never finishes loading would otherwise leave the cover up for good.
    refreshTimer->start(timeoutMs);
    if (isHidden())
        show();
}

void MainWin::showTrayIcon()
{
    trayPart->show();
}

void MainWin::showMainWindow()
{
    if (!isHidden())
        hide();
    show();
}

void MainWin::printPage()
{
    if (isHidden() || isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
    }
    emit page->printRequested();
}

void MainWin::openAdminPage()
{
    QDesktopServices::openUrl(QUrl(Endpoints::adminPageUrl(), QUrl::TolerantMode));
}

void MainWin::exitApp()
{
    if (exitState != Exit::Running)
        return;
    // A page waiting in its own dialog cannot run anything more until the dialog ends: the
    // client ends as it is, which answers the dialog.
    if (PageDialog::isOpen()) {
        finishExit();
        return;
    }
    exitState = Exit::Asking;
    PageLeave::ask(PageLeave::pagesOf(page), [this](bool mayGo) {
        if (exitState != Exit::Asking)
            return;
        exitState = Exit::Running;
        if (mayGo || unaskedWanted)
            quitUnasked();
    });
}

void MainWin::quitUnasked()
{
    unaskedWanted = true;
    if (exitState == Exit::Asking) {
        // The question is taken away, as if kept; its answer then goes on with this quit.
        PageDialog::rejectOpen();
        return;
    }
    if (exitState != Exit::Running)
        return;
    if (PageDialog::isOpen()) {
        finishExit();
        return;
    }
    exitState = Exit::Unloading;
    PageLeave::unload(PageLeave::pagesOf(page), PageLeave::EngineLimitMs, [this] { finishExit(); });
}

void MainWin::finishExit()
{
    if (exitState == Exit::Ended)
        return;
    exitState = Exit::Ended;
    // The icon goes first, so no stale icon is left in the tray while windows close.
    trayPart->remove();
    QApplication::closeAllWindows();
    // From here on no page holds the client up, not even one whose script never returns.
    QuitGuard::begin();
    QCoreApplication::quit();
}

void MainWin::saveWindowState()
{
    WindowState state;
    const QRect main = geometry();
    state.mainX = main.x();
    state.mainY = main.y();
    state.mainWidth = main.width();
    state.mainHeight = main.height();
    if (floatButton) {
        const QRect button = floatButton->geometry();
        state.floatX = button.x();
        state.floatY = button.y();
    }
    stateWriter.save(state);
}

void MainWin::on_WebDialog_destroyed() {}

void MainWin::on_closeButton_clicked()
{
    hide();
}

void MainWin::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->globalPos();
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    updateResizeRegion(pos);
    if (region != RegionNone) {
        grabMouse();
        return;
    }
    dragOffset = pos - frameGeometry().topLeft();
}

void MainWin::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->globalPos();
    if (region == RegionNone) {
        move(pos - dragOffset);
        return;
    }
    const QRect frame = globalFrame();
    const QRect next = FramelessChrome::resizedFrame(frame, region, pos, minimumSize());
    if (next != frame)
        applyGeometry(next);
}

void MainWin::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (region != RegionNone) {
            releaseMouse();
            setCursor(QCursor(Qt::ArrowCursor));
        }
        region = RegionNone;
    }
    saveWindowState();
}

bool MainWin::setPageFullScreen(bool on)
{
    if (on == pageFullScreen)
        return true;
    pageFullScreen = on;
    leaveFullScreen->setEnabled(on);
    QWidget *const chrome[] = {ui->main_win_title, ui->closeButton, ui->rightborder,
                               ui->leftborder,     ui->topborder,   ui->bottomborder};
    if (on) {
        rectBeforeFullScreen = geometry();
        for (QWidget *widget : chrome)
            widget->hide();
        showFullScreen();
        // A window manager may leave a tool window's size alone: it is given the screen.
        if (const QScreen *screen = windowHandle() ? windowHandle()->screen() : nullptr)
            setGeometry(screen->geometry());
        ui->webBox->setGeometry(rect());
        page->setGeometry(ui->webBox->rect());
        page->raise();
        return true;
    }
    showNormal();
    for (QWidget *widget : chrome)
        widget->show();
    ui->attrGroup->raise();
    page->move(10, 0);
    applyGeometry(rectBeforeFullScreen);
    return true;
}

void MainWin::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (pageFullScreen) {
        ui->webBox->setGeometry(rect());
        page->setGeometry(ui->webBox->rect());
    }
}

void MainWin::paintEvent(QPaintEvent *)
{
    FramelessChrome::paintShadow(this, Qt::white);
}

void MainWin::finishedSlot(QNetworkReply *reply)
{
    handleVersionReply(reply, trayPart->updateEntry());
}
