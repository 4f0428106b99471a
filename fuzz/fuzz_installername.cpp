// Any text as a download address: the installer's name is either refused or a plain, clean name
// that stays in the working directory.
#include "update/installername.h"

#include <QDir>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "installer name: %s\n", what);
        std::abort();
    }
}

void check(const QString &url)
{
    const QString name = InstallerName::fromUrl(url);
    if (name.isEmpty())
        return;
    const QUrl address(url);
    require(address.scheme() == QLatin1String("http") || address.scheme() == QLatin1String("https"),
            "a name from an address that is not http");
    // The name is the path's last segment with its control and format characters taken out.
    const QString path = address.path(QUrl::FullyDecoded);
    require(InstallerName::clean(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)) == name,
            "not the last segment of the path");
    require(name != QLatin1String(".") && name != QLatin1String(".."), "a dot name");
    require(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')),
            "a separator in the name");
    for (const QChar c : name)
        require(c.unicode() >= 0x20 && c.unicode() != 0x7f, "a control character in the name");
    require(InstallerName::clean(name) == name, "a format or control character in the name");
    require(QDir::cleanPath(QStringLiteral("./") + name) == name,
            "the path leaves the working directory");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    const int length = static_cast<int>(size);
    check(QString::fromUtf8(text, length));
    check(QString::fromLatin1(text, length));
    return 0;
}
