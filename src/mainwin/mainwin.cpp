#include "mainwin/mainwin.h"
#include "ui_mainwin.h"

#include "app/endpoints.h"
#include "app/windowstate.h"
#include "mainwin/tray.h"
#include "update/versioncheck.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMovie>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QWebSettings>
#include <QWebView>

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

// Web storage (local storage, databases, icons) is kept across runs in the user's cache.
void enableStorage()
{
    QWebSettings::enablePersistentStorage(
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
}
} // namespace

MainWin::MainWin(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainWin)
{
    // WebKit fixes a page's local storage path when the page is made; storage enabled any
    // later would stay in memory and be lost at exit.
    enableStorage();
    ui->setupUi(this);
    ui->webView->setUrl(startPage());
    ui->logocont->setCursor(QCursor(Qt::ArrowCursor));
    setAttribute(Qt::WA_TranslucentBackground, true);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);

    versionManager = new QNetworkAccessManager(this);
    manualCheck = false;

    connect(ui->webView, SIGNAL(loadProgress(int)), this, SLOT(load_progress(int)));
    connect(ui->webView, SIGNAL(loadFinished(bool)), this, SLOT(load_finished(bool)));
    connect(this, SIGNAL(webview_reload()), ui->webView, SLOT(reload()));
    connect(versionManager, SIGNAL(finished(QNetworkReply *)), this,
            SLOT(finishedSlot(QNetworkReply *)));

    ui->webView->settings()->setAttribute(QWebSettings::LocalStorageEnabled, true);
    QWebSettings::globalSettings()->setAttribute(QWebSettings::JavascriptEnabled, true);
    QWebSettings::globalSettings()->setAttribute(QWebSettings::PluginsEnabled, true);
    loadingMovie = new QMovie(loadingAnimation(ui->loadgif), QByteArray(), this);
    ui->loadgif->setMovie(loadingMovie);
    loadingMovie->start();
    ui->webView->setContextMenuPolicy(Qt::NoContextMenu);

    trayPart = new Tray(this);
    showTrayIcon();

    region = RegionNone;
    setMinimumHeight(530);
    setMinimumWidth(770);

    refreshTimer = new QTimer(this);
    connect(refreshTimer, SIGNAL(timeout()), this, SLOT(refresh_timeout()));
    refreshTimer->start(timeoutMs);
}

MainWin::~MainWin()
{
    delete ui;
}

QWebView *MainWin::webView() const
{
    return ui->webView;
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
    ui->webView->resize(w - 20, h - 80);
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
    static_cast<QObject *>(ui->webView)->event(event);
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
    refreshTimer->stop();
    loadingMovie->stop();
    ui->loadingcont->hide();
    if (status)
        ui->attrGroup->hide();
}

void MainWin::refresh_timeout()
{
    qDebug("time out ");
    refreshTimer->stop();
    loadingMovie->stop();
    // The view keeps loading: should it still finish, load_finished takes the notice away.
    ui->loadingcont->hide();
}

void MainWin::load_progress(int) {}

void MainWin::on_refreshButton_clicked()
{
    ui->loadingcont->show();
    loadingMovie->start();

    // The old view stays, hidden and still connected, so a late end of its load still
    // counts.
    const QRect geometry = ui->webView->geometry();
    ui->webView->hide();
    ui->webView = new QWebView(ui->webBox);
    ui->webView->show();
    ui->webView->setObjectName(QStringLiteral("webView"));
    ui->webView->setGeometry(geometry);
    ui->attrGroup->raise();

    ui->webView->settings()->setAttribute(QWebSettings::LocalStorageEnabled, true);
    enableStorage();
    ui->webView->setContextMenuPolicy(Qt::NoContextMenu);

    connect(ui->webView, SIGNAL(loadProgress(int)), this, SLOT(load_progress(int)));
    connect(ui->webView, SIGNAL(loadFinished(bool)), this, SLOT(load_finished(bool)));
    connect(this, SIGNAL(webview_reload()), ui->webView, SLOT(reload()));

    ui->webView->load(startPage());
    refreshTimer->start(timeoutMs);
}

void MainWin::loadUrl(const QString &address)
{
    loadingMovie->start();
    ui->loadingcont->show();
    ui->webView->setUrl(QUrl(address, QUrl::TolerantMode));
    ui->webView->load(QUrl(address, QUrl::TolerantMode));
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

void MainWin::openAdminPage()
{
    QDesktopServices::openUrl(QUrl(Endpoints::adminPageUrl(), QUrl::TolerantMode));
}

void MainWin::exitApp()
{
    // The icon goes first, so no stale icon is left in the tray while windows close.
    trayPart->remove();
    QApplication::closeAllWindows();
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
    writeWindowState(state);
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

void MainWin::paintEvent(QPaintEvent *)
{
    FramelessChrome::paintShadow(this, Qt::white);
}

void MainWin::finishedSlot(QNetworkReply *reply)
{
    handleVersionReply(reply, trayPart->updateEntry());
}
