#pragma once

#include <QPointer>

class QAbstractButton;
class QWidget;

// What the client's own windows add to Qt's keyboard handling.
namespace KeyboardAccess
{
// Return and Enter press the button while it has the keyboard focus, as Space does; a button
// outside a dialog, or one kept from becoming a dialog's default, would otherwise ignore them.
void pressOnReturn(QAbstractButton *button);
} // namespace KeyboardAccess

// Remembers where the keyboard focus was when a dialog opened and puts it back there when
// the dialog closes, if that widget is still on screen.
class FocusReturn
{
public:
    void remember(const QWidget *dialog);
    void restore();

private:
    QPointer<QWidget> previous;
};
