#pragma once

#include <QString>

// The name under which a downloaded installer is saved in the working directory.
class InstallerName
{
public:
    // The last segment of the address's fully decoded path, cleaned. Empty when the address is
    // not an http or https address with a host, or when that segment is no plain file name.
    static QString fromUrl(const QString &url);

    // The name without the characters that make a name show other than it is: controls (C0,
    // DEL, C1), format characters (bidi embeddings, overrides and isolates, zero-width spaces
    // and joiners, the byte order mark, tag characters, the soft hyphen), line and paragraph
    // separators and unpaired surrogates. "invoice\u202Efdp.sh" becomes "invoicefdp.sh"
    // instead of showing as "invoicehs.pdf".
    static QString clean(const QString &name);

    // Whether the name can be used as it is for a file in a chosen folder: not empty, not
    // starting with a dot, not the window-state file's name, and without a slash, a control
    // character or a backslash (a separator where the client also runs).
    static bool isPlainFileName(const QString &name);
};
