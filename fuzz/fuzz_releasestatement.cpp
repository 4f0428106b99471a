// Any bytes as the text of a release statement: reading it never crashes, and a statement read
// always has every field in its range, a name the client could save, and the same reading twice.
#include "update/installername.h"
#include "update/releasestatement.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "release statement: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const std::optional<ReleaseStatement> statement = ReleaseStatement::parse(text);
    if (!statement)
        return 0;
    require(statement->sha256.size() == 32, "a hash that is not 32 bytes");
    require(statement->size >= 0 && statement->expires >= 0, "a negative size or expiry");
    require(InstallerName::isPlainFileName(statement->name) &&
                InstallerName::clean(statement->name) == statement->name,
            "a name the client would not save as it is");
    const std::optional<ReleaseStatement> again = ReleaseStatement::parse(text);
    require(again && again->name == statement->name && again->sha256 == statement->sha256 &&
                again->size == statement->size && again->forced == statement->forced,
            "two readings differ");
    // Whatever it says, no key accepts it unsigned.
    require(!ReleaseStatement::verify(text, QByteArray(), QByteArray(32, 'A').toBase64()),
            "verified without a signature");
    return 0;
}
