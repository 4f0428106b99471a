#pragma once

#include <QCoreApplication>
#include <QPoint>
#include <QWidget>
#include <QWindow>
#include <QtTest>

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow *window, const QPointF &local, const QPointF &global,
                                      Qt::MouseButtons state, Qt::MouseButton button,
                                      QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);
QT_END_NAMESPACE

// Mouse input through the window system layer, with explicit global positions, so that the
// events take Qt's real route: to the child under the cursor, on to its parents, or to the
// widget that grabbed the mouse.
class Pointer
{
public:
    explicit Pointer(QWidget *window) : window(window->windowHandle()) {}

    void press(QPoint global, Qt::MouseButton button)
    {
        buttons |= button;
        send(global, button, QEvent::MouseButtonPress);
    }
    void move(QPoint global) { send(global, Qt::NoButton, QEvent::MouseMove); }
    void release(QPoint global, Qt::MouseButton button)
    {
        buttons &= ~Qt::MouseButtons(button);
        send(global, button, QEvent::MouseButtonRelease);
        // Keeps the next press from being taken for a double click.
        QTest::lastMouseTimestamp += 1000;
    }

private:
    void send(QPoint global, Qt::MouseButton button, QEvent::Type type)
    {
        const QPoint local = global - window->geometry().topLeft();
        qt_handleMouseEvent(window, local, global, buttons, button, type, Qt::NoModifier,
                            ++QTest::lastMouseTimestamp);
        QCoreApplication::processEvents();
    }

    QWindow *window;
    Qt::MouseButtons buttons;
};
