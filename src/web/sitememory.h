#pragma once

#include <QString>

class QSettings;

// What the client remembers about the sites its pages show, apart from the window-state file:
// each host's zoom level and each origin's answers to the permission questions. Kept in an
// INI file of the client's own in its data directory, so it outlives a restart. Every change
// is written at once.
class SiteMemory
{
public:
    enum Answer { Unanswered, Allowed, Denied };

    // The file in the user's data directory of the client.
    static QString defaultPath();

    explicit SiteMemory(const QString &path = defaultPath());
    ~SiteMemory();
    SiteMemory(const SiteMemory &) = delete;
    SiteMemory &operator=(const SiteMemory &) = delete;

    // Zoom in percent for a host, 100 when none is kept; 100 is kept as no entry.
    int zoom(const QString &host) const;
    void setZoom(const QString &host, int percent);

    // The answer kept for a feature ("camera", "microphone", "location", "clipboard-read")
    // asked by an origin ("https://app.example:9998").
    Answer answer(const QString &origin, const QString &feature) const;
    void setAnswer(const QString &origin, const QString &feature, bool allowed);
    // Forgets every answer; the next request asks again.
    void clearAnswers();

private:
    // Keys may not hold '/' or be empty; a host or origin is stored percent-encoded.
    static QString keyOf(const QString &text);

    QSettings *settings;
};
