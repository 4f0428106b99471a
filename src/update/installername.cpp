#include "update/installername.h"

#include "core/windowstate.h"

#include <QFileInfo>
#include <QUrl>

QString InstallerName::fromUrl(const QString &url)
{
    const QUrl address(url);
    // Other schemes Qt can fetch (file, data, qrc, ftp) would turn a reply field into a copy of
    // a local file or of the reply itself, which would then be started.
    if (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))
        return {};
    if (!address.isValid() || address.host().isEmpty())
        return {};
    const QString path = address.path(QUrl::FullyDecoded);
    const QString name = clean(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    return isPlainFileName(name) ? name : QString();
}

QString InstallerName::clean(const QString &name)
{
    QString result;
    result.reserve(name.size());
    // By code point, so that the tag characters beyond the first plane go too.
    for (int i = 0; i < name.size(); ++i) {
        uint c = name.at(i).unicode();
        const bool pair =
            QChar::isHighSurrogate(c) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate();
        if (pair)
            c = QChar::surrogateToUcs4(name.at(i).unicode(), name.at(i + 1).unicode());
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            break;
        default:
            result += name.at(i);
            if (pair)
                result += name.at(i + 1);
        }
        if (pair)
            ++i;
    }
    return result;
}

bool InstallerName::isPlainFileName(const QString &name)
{
    // A dot name would be a hidden file such as the shell's start-up files in the home folder
    // the client runs in, and the state file is the client's own: neither may be written.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) ||
        name == QFileInfo(defaultWindowStatePath()).fileName())
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('\\') ||
            c == QLatin1Char('/'))
            return false;
    }
    return true;
}
