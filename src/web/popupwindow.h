#pragma once

#include <QWidget>

class WebPage;

// A window the web application opens on its own site (window.open, target="_blank"): a
// normal framed window titled with its page's title, about 800 x 600 over the main window.
// It closes, and goes, when the user closes it or the page calls window.close().
class PopupWindow : public QWidget
{
    Q_OBJECT

public:
    // An empty pop-up over the given window; the engine puts the page in with setPage.
    explicit PopupWindow(QWidget *over);

    ~PopupWindow() override;

    // Pop-up windows there are, shown or kept hidden.
    static int openCount();

    void setPage(WebPage *page);
    WebPage *page() const { return content; }

    // Shows it centred over the window it was opened over, once.
    void present();
    // Never shows it: its page closes itself soon, or it goes with the window it was opened
    // over.
    void keepHidden();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Deletes the window once no dialog of its page is open any more.
    void goWhenFree();

    QWidget *opener;
    WebPage *content = nullptr;
    bool presented = false;
};
