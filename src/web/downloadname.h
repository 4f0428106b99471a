#pragma once

#include <QByteArray>
#include <QString>

class QUrl;

// Names of the files the page downloads into the user's download folder.
class DownloadName
{
public:
    // The name the server gives in a Content-Disposition header ("filename*" before
    // "filename"), else the last segment of the address, else "download". Each is cleaned
    // as an installer's name is; one that is then no plain file name under the installer's
    // rules is passed over; of a name with a path only its last segment counts.
    static QString fromResponse(const QByteArray &contentDisposition, const QUrl &url);

    // The name itself for n = 0, then "report (1).pdf", "report (2).pdf" and so on.
    static QString numbered(const QString &name, int n);
};
