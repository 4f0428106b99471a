#include "app/globals.h"
#include "app/screengeometry.h"
#include "app/singleinstance.h"
#include "app/stylesheet.h"
#include "mainwin/mainwin.h"

#include <QApplication>
#include <QDesktopWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    SingleInstance guard;
    if (!guard.acquire())
        return 0;

    int result = 0;
    {
        MainWin mainWin;

        theDesktop = QApplication::desktop();
        const QSize screen = ScreenGeometry::screenSize();
        const int sw = screen.width();
        const int sh = screen.height();

        mainWin.applyGeometry(QRect((sw - 770) / 2, (sh - 530) / 2, 770, 530));
        mainWin.setWindowOpacity(1.0);
        mainWin.setAttribute(Qt::WA_TranslucentBackground, true);

        QString sheet;
        if (StyleSheet::load(QStringLiteral(":/sheet/style.txt"), &sheet))
            mainWin.setStyleSheet(sheet);

        mainWin.show();
        result = app.exec();
    }
    return result;
}
