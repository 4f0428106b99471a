#include "app/displaycheck.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace
{
struct HeldMessage {
    QtMsgType type;
    // Qt's own sites pass string literals, which outlive the message.
    const char *file;
    int line;
    const char *function;
    const char *category;
    QString text;
};

// The X11 platform plugin's category. Its warnings are let through to the handler below even
// where logging rules turn them off, and passed on only where the rules wanted them.
const char XcbCategory[] = "qt.qpa.xcb";

QtMessageHandler previousHandler = nullptr;
QLoggingCategory::CategoryFilter previousFilter = nullptr;
bool xcbWarningsWanted = true;
QList<HeldMessage> held;
bool displayMissing = false;
bool checking = false;

void filter(QLoggingCategory *category)
{
    previousFilter(category);
    if (qstrcmp(category->categoryName(), XcbCategory) == 0) {
        xcbWarningsWanted = category->isWarningEnabled();
        category->setEnabled(QtWarningMsg, true);
    }
}

void passOn()
{
    if (!checking)
        return;
    checking = false;
    QLoggingCategory::installFilter(previousFilter);
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage &m : qAsConst(held))
        qt_message_output(m.type, QMessageLogContext(m.file, m.line, m.function, m.category),
                          m.text);
    held.clear();
}

void hold(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const QByteArray category(context.category ? context.category : "");
    // The X11 platform plugin's word that it cannot reach the X server (DISPLAY unset, or no
    // server there); Qt's fatal message follows once no platform plugin is left to try.
    const bool xcb = category == XcbCategory;
    if (xcb && text.startsWith(QLatin1String("could not connect to display")))
        displayMissing = true;
    if (type == QtFatalMsg && displayMissing) {
        const QByteArray display = qgetenv("DISPLAY");
        if (display.isEmpty())
            std::fprintf(stderr, "tarnix-client: no display found (DISPLAY is not set)\n");
        else
            std::fprintf(stderr, "tarnix-client: no display found at DISPLAY=%s\n",
                         display.constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (type == QtFatalMsg) {
        // Any other failure keeps Qt's own report.
        passOn();
        qt_message_output(type, context, text);
        return;
    }
    if (!xcb || xcbWarningsWanted)
        held.append({type, context.file, context.line, context.function, context.category, text});
}
} // namespace

DisplayCheck::DisplayCheck()
{
    displayMissing = false;
    checking = true;
    previousHandler = qInstallMessageHandler(hold);
    previousFilter = QLoggingCategory::installFilter(filter);
}

DisplayCheck::~DisplayCheck()
{
    passOn();
}

void DisplayCheck::end()
{
    passOn();
}
