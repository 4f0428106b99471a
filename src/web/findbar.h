#pragma once

#include <QWidget>

namespace Ui
{
class FindBar;
}

// The small bar in the page's top-right corner that finds text in the page: what to find, the
// match count where the engine tells it, previous, next and close. Return finds the next
// match, Shift+Return the previous one, Escape closes the bar and hands the keyboard back to
// the page. Finding starts as the text is typed.
class FindBar : public QWidget
{
    Q_OBJECT

public:
    explicit FindBar(QWidget *parent);
    ~FindBar() override;

    // Shows the bar with its text selected and the keyboard in it.
    void open();
    QString text() const;

    // What the last search found: current is the match shown and total their number, both
    // -1 where the engine does not count.
    void showResult(bool found, int current, int total);
    QString resultText() const;

signals:
    // Find text after (or, backward, before) the match shown; an empty text clears the marks.
    void findRequested(const QString &text, bool backward);
    // The bar closed with Escape or its button.
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private slots:
    void on_findText_textEdited(const QString &text);
    void on_findPrevious_clicked();
    void on_findNext_clicked();
    void on_findClose_clicked();

private:
    Ui::FindBar *ui;
};
