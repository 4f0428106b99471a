/*
 * Keeps each host's zoom and each origin's permission answers in an INI file through one QSettings
 * the object owns and deletes, calling sync after every change so it reaches the file at once.
 * Every key goes through keyOf, which lowercases and percent-encodes the text, so hosts or origins
 * differing only in case share one entry.
 */
#include "web/sitememory.h"

#include "web/zoomlevels.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace
{
const QString ZoomGroup = QStringLiteral("zoom/");
const QString PermissionGroup = QStringLiteral("permissions");
} // namespace

QString SiteMemory::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/sites.ini");
}

SiteMemory::SiteMemory(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    settings = new QSettings(path, QSettings::IniFormat);
}

SiteMemory::~SiteMemory()
{
    delete settings;
}

QString SiteMemory::keyOf(const QString &text)
{
    // Percent-encoding turns ':', '/' and ' ' into %3A, %2F and %20, so an origin never splits
    // into QSettings groups.
    return QString::fromLatin1(QUrl::toPercentEncoding(text.toLower()));
}

int SiteMemory::zoom(const QString &host) const
{
    bool ok = false;
    const int percent = settings->value(ZoomGroup + keyOf(host)).toInt(&ok);
    // An entry that is missing or not a number reads as Normal.
    return ok ? ZoomLevels::bounded(percent) : ZoomLevels::Normal;
}

void SiteMemory::setZoom(const QString &host, int percent)
{
    // Normal is dropped rather than stored, and zoom() gives Normal back for the missing entry.
    if (percent == ZoomLevels::Normal)
        settings->remove(ZoomGroup + keyOf(host));
    else
        settings->setValue(ZoomGroup + keyOf(host), percent);
    settings->sync();
}

SiteMemory::Answer SiteMemory::answer(const QString &origin, const QString &feature) const
{
    const QString value =
        settings->value(PermissionGroup + '/' + keyOf(origin + ' ' + feature)).toString();
    if (value == QLatin1String("allow"))
        return Allowed;
    if (value == QLatin1String("deny"))
        return Denied;
    // Any other stored text also reads as unanswered.
    return Unanswered;
}

void SiteMemory::setAnswer(const QString &origin, const QString &feature, bool allowed)
{
    settings->setValue(PermissionGroup + '/' + keyOf(origin + ' ' + feature),
                       allowed ? QStringLiteral("allow") : QStringLiteral("deny"));
    settings->sync();
}

void SiteMemory::clearAnswers()
{
    // Removes the whole group; the zoom entries sit in their own group and stay.
    settings->remove(PermissionGroup);
    settings->sync();
}
