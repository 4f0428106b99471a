/*
 * Picks the file name of a download from Content-Disposition, then from the address, then falls
 * back to "download", and numbers it when the name is taken. A small parameter parser splits the
 * header and honours quoted strings. Extended values are decoded through the charset they declare.
 * Each candidate keeps only its last path segment after InstallerName's cleaning and must pass its
 * plain-file-name check.
 */
#include "web/downloadname.h"

#include "update/installername.h"

#include <QList>
#include <QPair>
#include <QTextCodec>
#include <QUrl>

namespace
{
// The parameters of a header value such as `attachment; filename="a;b.pdf"`, names in lower
// case, quoted strings unquoted.
QList<QPair<QByteArray, QByteArray>> parameters(const QByteArray &header)
{
    QList<QPair<QByteArray, QByteArray>> result;
    // Parsing starts after the first ';', which skips the disposition type. For `attachment;
    // filename="a;b.pdf"`: i=11, eq=20, semi=23, and since semi lies after eq the quoted value
    // "a;b.pdf" is read whole.
    int i = header.indexOf(';');
    while (i >= 0 && i < header.size()) {
        ++i;
        const int eq = header.indexOf('=', i);
        const int semi = header.indexOf(';', i);
        // A piece with no '=' before the next ';' is skipped. If no ';' is left, i becomes -1 and
        // the loop ends.
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            i = semi;
            continue;
        }
        const QByteArray name = header.mid(i, eq - i).trimmed().toLower();
        int j = eq + 1;
        while (j < header.size() && header[j] == ' ')
            ++j;
        QByteArray value;
        if (j < header.size() && header[j] == '"') {
            for (++j; j < header.size() && header[j] != '"'; ++j) {
                // A backslash keeps the next character as it is. A backslash at the very end is
                // kept itself.
                if (header[j] == '\\' && j + 1 < header.size())
                    ++j;
                value += header[j];
            }
            // Anything between the closing quote and the next ';' is ignored.
            i = header.indexOf(';', j);
        } else {
            const int end = header.indexOf(';', j);
            value = header.mid(j, end < 0 ? -1 : end - j).trimmed();
            i = end;
        }
        result.append({name, value});
    }
    return result;
}

// An extended value, charset'language'percent-encoded bytes.
QString decodeExtended(const QByteArray &value)
{
    const int first = value.indexOf('\'');
    const int second = first < 0 ? -1 : value.indexOf('\'', first + 1);
    // Without two quotes the value is not in extended form, and it gives an empty name.
    if (second < 0)
        return {};
    const QByteArray charset = value.left(first).toLower();
    const QByteArray bytes = QByteArray::fromPercentEncoding(value.mid(second + 1));
    if (charset == "utf-8")
        return QString::fromUtf8(bytes);
    if (charset == "iso-8859-1")
        return QString::fromLatin1(bytes);
    QTextCodec *codec = QTextCodec::codecForName(charset);
    // An unknown charset also gives an empty name.
    return codec ? codec->toUnicode(bytes) : QString();
}

// Cleaned before it is trimmed, so that no blank hides behind a character that goes.
QString lastSegment(const QString &name)
{
    const QString clean = InstallerName::clean(name);
    // When there is no '/', lastIndexOf gives -1, so mid(0) keeps the whole name.
    return clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1).trimmed();
}
} // namespace

QString DownloadName::fromResponse(const QByteArray &contentDisposition, const QUrl &url)
{
    QString extended;
    QString plain;
    for (const auto &p : parameters(contentDisposition)) {
        // Only the first of each parameter counts. The extended name is tried first below,
        // wherever it stands in the header.
        if (p.first == "filename*" && extended.isEmpty())
            extended = lastSegment(decodeExtended(p.second));
        else if (p.first == "filename" && plain.isEmpty())
            // Servers send raw UTF-8 here more often than anything else.
            plain = lastSegment(QString::fromUtf8(p.second));
    }
    for (const QString &name : {extended, plain, InstallerName::fromUrl(url.toString())}) {
        if (InstallerName::isPlainFileName(name))
            return name;
    }
    return QStringLiteral("download");
}

QString DownloadName::numbered(const QString &name, int n)
{
    if (n == 0)
        return name;
    // The number goes before the extension, and before both parts of a compressed tar's.
    int dot = name.lastIndexOf(QLatin1Char('.'));
    // For "a.tar.gz" and n=2 this gives "a (2).tar.gz". For "x.tar.gz.part" a dot follows ".tar.",
    // so the last dot is used: "x.tar.gz (1).part".
    const int tar = name.lastIndexOf(QLatin1String(".tar."), -1, Qt::CaseInsensitive);
    if (tar > 0 && name.indexOf(QLatin1Char('.'), tar + 5) < 0)
        dot = tar;
    // A name with no dot, or only a leading one such as ".bashrc", gets the number at its end:
    // ".bashrc (1)".
    if (dot <= 0)
        dot = name.size();
    return name.left(dot) + QStringLiteral(" (%1)").arg(n) + name.mid(dot);
}
