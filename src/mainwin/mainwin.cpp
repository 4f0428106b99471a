#include "mainwin/mainwin.h"
#include "ui_mainwin.h"

#include "dialogs/framelesschrome.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWebView>

namespace
{
Qt::CursorShape cursorOf(int region)
{
    switch (region) {
    case RegionTop:
    case RegionBottom:
        return Qt::SizeVerCursor;
    case RegionLeft:
    case RegionRight:
        return Qt::SizeHorCursor;
    case RegionTopLeft:
    case RegionBottomRight:
        return Qt::SizeFDiagCursor;
    case RegionBottomLeft:
    case RegionTopRight:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}
} // namespace

MainWin::MainWin(QWidget *parent) : QMainWindow(parent), ui(new Ui::MainWin)
{
    ui->setupUi(this);
    ui->logocont->setCursor(QCursor(Qt::ArrowCursor));
    setAttribute(Qt::WA_TranslucentBackground, true);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    region = RegionNone;
    setMinimumHeight(530);
    setMinimumWidth(770);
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
    const QPoint tl = mapToGlobal(QPoint(0, 0));
    const QPoint br = mapToGlobal(QPoint(width() - 1, height() - 1));
    const int x = globalPos.x();
    const int y = globalPos.y();
    const bool left = tl.x() <= x && x <= tl.x() + 10;
    const bool right = br.x() - 10 <= x && x <= br.x();
    const bool top = tl.y() <= y && y <= tl.y() + 10;
    const bool bottom = br.y() - 10 <= y && y <= br.y();

    if (left && top)
        region = RegionTopLeft;
    else if (left && bottom)
        region = RegionBottomLeft;
    else if (left)
        region = RegionLeft;
    else if (right && bottom)
        region = RegionBottomRight;
    else if (right && top)
        region = RegionTopRight;
    else if (right)
        region = RegionRight;
    else if (top)
        region = RegionTop;
    else if (bottom)
        region = RegionBottom;
    else
        region = RegionNone;
    setCursor(QCursor(cursorOf(region)));
}

void MainWin::keyPressEvent(QKeyEvent *event)
{
    // The window has no keys of its own: everything typed goes to the page.
    static_cast<QObject *>(ui->webView)->event(event);
}

void MainWin::exitApp()
{
    QApplication::closeAllWindows();
    QCoreApplication::quit();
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
    const QPoint tl = mapToGlobal(QPoint(0, 0));
    const QPoint br = mapToGlobal(QPoint(width() - 1, height() - 1));
    int left = tl.x();
    int top = tl.y();
    int right = br.x();
    int bottom = br.y();
    const int x = pos.x();
    const int y = pos.y();
    const bool topAllowed = br.y() - y > minimumHeight();
    const bool leftAllowed = br.x() - x > minimumWidth();

    switch (region) {
    case RegionTop:
        if (topAllowed)
            top = y;
        break;
    case RegionBottom:
        bottom = y - 1;
        break;
    case RegionLeft:
        if (leftAllowed)
            left = x;
        break;
    case RegionRight:
        right = x - 1;
        break;
    case RegionTopLeft:
        if (leftAllowed)
            left = x;
        if (topAllowed)
            top = y;
        break;
    case RegionBottomLeft:
        left = x;
        bottom = y - 1;
        break;
    case RegionBottomRight:
        right = x - 1;
        bottom = y - 1;
        break;
    case RegionTopRight:
        right = x - 1;
        top = y;
        break;
    default:
        break;
    }
    applyGeometry(QRect(QPoint(left, top), QPoint(right, bottom)));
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
}

void MainWin::paintEvent(QPaintEvent *)
{
    FramelessChrome::paintShadow(this, Qt::white);
}
