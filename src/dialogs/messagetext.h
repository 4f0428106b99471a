#pragma once

#include <QPlainTextEdit>

// The text of a message in a fixed area of a dialog, readable and copyable however long it is:
// plain text only, selectable with the mouse and the keyboard, wrapped at word boundaries or,
// for a run longer than a line (a file path), anywhere; a text taller than the area scrolls,
// and a shorter one is centred vertically the way a label centres it.
class MessageText : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit MessageText(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void centreVertically();
    int wrappedHeight(int width) const;
};
