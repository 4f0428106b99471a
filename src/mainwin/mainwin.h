#pragma once

#include <QMainWindow>
#include <QPoint>

namespace Ui
{
class MainWin;
}

class QWebView;

// Border region under the cursor at a left press; decides whether a drag moves or resizes.
enum ResizeRegion {
    RegionTop = 0,
    RegionBottom = 1,
    RegionLeft = 2,
    RegionRight = 3,
    RegionTopLeft = 4,
    RegionBottomLeft = 5,
    RegionBottomRight = 6,
    RegionTopRight = 7,
    RegionNone = 8,
};

// The frameless main window: a title bar with logo and close button above the web view,
// laid out by hand for any size of at least 770 x 530, dragged by its title bar and
// resized at its border strips.
class MainWin : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWin(QWidget *parent = nullptr);
    ~MainWin() override;

    // Sets the window rectangle and lays out the children; a rectangle below the minimum
    // size is ignored.
    void applyGeometry(const QRect &rect);

    // Classifies a global cursor position into a border region and shows its cursor.
    void updateResizeRegion(const QPoint &globalPos);

    int resizeRegion() const { return region; }
    QPoint mainDragOffset() const { return dragOffset; }

    // The current web view; a retry replaces it.
    QWebView *webView() const;

    void keyPressEvent(QKeyEvent *event) override;

    // Ends the program: closes every window and quits the event loop.
    void exitApp();

signals:
    void webview_reload();

private slots:
    void on_WebDialog_destroyed();
    void on_closeButton_clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::MainWin *ui;
    int region = RegionNone;
    QPoint dragOffset;
};
