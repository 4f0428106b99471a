#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Stands in for the user's browser and file manager: notes every address the client hands them.
class Browser : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void openUrl(const QUrl &url) { opened << url; }
};
