#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The demo installer: a POSIX shell script that installs nothing. When run it prints one line,
// writes the marker file "tarnix-demo-installed.txt" into its working directory and, when an
// X display is set, shows a message box.
// A rebuild says so in its message, so that its bytes differ from the first build's.
std::string installerScript(const std::string &version, bool rebuilt = false);

// The installer's bytes, optionally padded after the script's final "exit 0" to a given size
// so that downloads of any length can be served without holding them in memory.
class InstallerBody
{
public:
    // size 0 means the script's natural size; a size below it is invalid (see valid()).
    InstallerBody(const std::string &version, std::uint64_t size, bool rebuilt = false);

    bool valid() const { return total >= script.size(); }
    std::uint64_t size() const { return total; }
    std::size_t scriptSize() const { return script.size(); }

    // Copies n bytes starting at offset into out; offset + n must not exceed size().
    void copy(std::uint64_t offset, char *out, std::size_t n) const;

private:
    std::string script;
    std::uint64_t total;
};
