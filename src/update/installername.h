#pragma once

#include <QString>

// The name under which a downloaded installer is saved in the working directory.
class InstallerName
{
public:
    // The last segment of the address's fully decoded path. Empty when the address is not an
    // http or https address with a host, or when that segment is no plain file name.
    static QString fromUrl(const QString &url);

    // Whether the name can be used as it is for a file in a chosen folder: not empty, not
    // starting with a dot, not the window-state file's name, and without a slash, a control
    // character or a backslash (a separator where the client also runs).
    static bool isPlainFileName(const QString &name);
};
