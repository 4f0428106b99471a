#pragma once

#include <QIcon>
#include <QString>

// The count of unread items that a web application puts at the start of its page title, as
// "(3) Inbox", shown as a small badge on the tray icon.
class UnreadBadge
{
public:
    // The count a title starts with: "(N)" with N a whole number, possibly after blanks; 0
    // when the title starts otherwise. Counts too big to be told apart are capped.
    static int countIn(const QString &title);

    // What the badge shows for a count: nothing for 0, the number up to 99, "99+" above.
    static QString text(int count);

    // The icon with the badge for count drawn in its top-right corner; the icon itself for 0.
    static QIcon draw(const QIcon &icon, int count);
};
