/*
 * Makes a focused button click on Return or Enter through an event filter owned by the button, and
 * lets a dialog give focus back to the widget that had it before the dialog showed.
 */
#include "dialogs/keyboardaccess.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

namespace
{
class ReturnPresses : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keypad Enter carries KeypadModifier, which is masked out; any other modifier, such as
        // Shift, lets the key pass through.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *button = static_cast<QAbstractButton *>(watched);
        if (!button->isEnabled() || !button->hasFocus())
            return false;
        button->animateClick();
        return true;
    }
};
} // namespace

void KeyboardAccess::pressOnReturn(QAbstractButton *button)
{
    // The filter is parented to the button, so it is deleted together with it.
    button->installEventFilter(new ReturnPresses(button));
}

void FocusReturn::remember(const QWidget *dialog)
{
    QWidget *focus = QApplication::focusWidget();
    // Focus inside the dialog itself (a second show) is no place to come back to.
    previous = focus && !dialog->isAncestorOf(focus) && focus != dialog ? focus : nullptr;
}

void FocusReturn::restore()
{
    QWidget *widget = previous.data();
    // Cleared first, so a second restore without a new remember does nothing.
    previous = nullptr;
    if (!widget || !widget->isVisible())
        return;
    widget->window()->activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
}
