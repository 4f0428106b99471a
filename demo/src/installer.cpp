/*
 * Builds the demo installer as a shell script that names the version, and also a rebuild so that
 * its bytes differ, then serves it through InstallerBody as a body of fixed length. Bytes past the
 * script are one 64-byte comment line repeated, so copy can produce any window without storing the
 * padding. The script's final exit 0 keeps the shell from reading that padding.
 */
#include "installer.h"

#include <algorithm>

namespace
{
// One padding line, 64 bytes; the shell never reads it because the script exits before.
const std::string &paddingLine()
{
    static const std::string line = [] {
        std::string text = "# padding of the demo installer, never read by the shell ";
        // resize both pads with dots and cuts a longer text, so the line is exactly 63 bytes plus
        // the newline whatever the text's length.
        text.resize(63, '.');
        return text + "\n";
    }();
    return line;
}
} // namespace

std::string installerScript(const std::string &version, bool rebuilt)
{
    return "#!/bin/sh\n"
           "# Tarnix " +
           version +
           " demo installer. It installs nothing; it only shows that it ran:\n"
           "# a line on stdout, a marker file in the working directory and, on X11, a "
           "message box.\n"
           "msg='Tarnix " +
           version + " has been installed (demo installer" +
           (rebuilt ? std::string(", rebuilt") : std::string()) +
           ").'\n"
           "if ! printf '%s\\n' \"$msg\" > tarnix-demo-installed.txt; then\n"
           "    echo \"demo installer: cannot write tarnix-demo-installed.txt in $(pwd)\" >&2\n"
           "    exit 1\n"
           "fi\n"
           "echo \"$msg\"\n"
           "if [ -n \"${DISPLAY:-}\" ] && command -v xmessage >/dev/null 2>&1; then\n"
           "    xmessage -center -title 'Tarnix setup' \"$msg\" >/dev/null 2>&1 &\n"
           "fi\n"
           "exit 0\n";
}

InstallerBody::InstallerBody(const std::string &version, std::uint64_t size, bool rebuilt)
    : script(installerScript(version, rebuilt)), total(size == 0 ? script.size() : size)
{
}

void InstallerBody::copy(std::uint64_t offset, char *out, std::size_t n) const
{
    while (n > 0) {
        std::size_t taken;
        if (offset < script.size()) {
            taken = std::min<std::uint64_t>(n, script.size() - offset);
            std::copy_n(script.data() + offset, taken, out);
        } else {
            const std::string &line = paddingLine();
            // Padding repeats from the script's end: with a 700-byte script, offset 800 lands at
            // column 100 % 64 = 36, so at most 28 bytes come from this line before the next pass
            // restarts at column 0.
            const std::size_t column = (offset - script.size()) % line.size();
            taken = std::min(n, line.size() - column);
            std::copy_n(line.data() + column, taken, out);
        }
        offset += taken;
        out += taken;
        n -= taken;
    }
}
