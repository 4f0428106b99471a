#pragma once

#include <QString>

// The name under which a downloaded installer is saved in the working directory.
class InstallerName
{
public:
    // The last segment of the address's fully decoded path. Empty when the address is not an
    // http or https address with a host, or when that segment is no plain file name: empty,
    // starting with a dot, the window-state file's name, or holding a control character or a
    // backslash (a separator where the client also runs).
    static QString fromUrl(const QString &url);
};
