#pragma once

#include "core/globals.h"

#include <QByteArray>
#include <QString>

// What one body of the version API asks the client to do. Decided without any window, so that
// the rules can be checked on their own and fed arbitrary bytes.
struct VersionReply {
    enum Outcome {
        Failed,   // the body is not a valid answer; text says what was wrong
        Forced,   // the minimum version is above ours: update without a way to decline
        Offered,  // a newer version the user is offered and may decline
        Newer,    // a newer version worth only a mark on the menu entry
        UpToDate, // nothing newer; text is the up-to-date notice
    };

    Outcome outcome = Failed;
    QString text;
    QString currentText; // the current version as sent, shown to the user
    double current = 0;
    double minimum = 0;
    double middle = 0;
    QString description;
    QString url;
    QString signature; // base64 signature of the installer, empty when the answer has none
    // The release statement's exact text and its base64 signature, empty when the answer has
    // none; what the statement says counts only once it is verified.
    QByteArray statement;
    QByteArray statementSignature;

    // manual: the user asked for this check, so any newer version is offered.
    static VersionReply decide(const QByteArray &body, bool manual,
                               double clientVersion = CLIENT_VERSION);

    // The text for a reply that failed on the network level.
    static QString networkErrorText();

    // A version as the reply sends it, read as a number. Like any text that is not a number,
    // "inf", "nan" and numbers too large for a double ("1e309") read as 0: no reply can name a
    // version that every other version is below.
    static double versionNumber(const QString &text);
};
