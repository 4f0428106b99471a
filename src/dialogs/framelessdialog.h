#pragma once

#include "dialogs/framelesschrome.h"
#include "dialogs/keyboardaccess.h"

#include <QDialog>

// Base of the frameless, drop-shadowed dialogs that move when dragged anywhere on them.
// A subclass builds its form and then calls applyWindowSetup() at the end of its constructor.
class FramelessDialog : public QDialog
{
public:
    explicit FramelessDialog(QWidget *parent = nullptr);

    const FramelessChrome &chrome() const { return dragState; }

protected:
    void applyWindowSetup();

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    FramelessChrome dragState;
    FocusReturn focusReturn;
};
