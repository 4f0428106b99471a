// Any bytes as the body of a version reply: the decision never crashes, and what it decides
// always agrees with the versions it read.
#include "update/versionreply.h"

#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
// Prints which expectation broke and aborts, so the fuzzer keeps the input as a crashing one.
void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "version reply: %s\n", what);
        std::abort();
    }
}

// Checks the outcome against what the reply's own minimum, current and middle versions say when
// compared with CLIENT_VERSION. Of the outcome checks, manual only weighs in for Offered and
// Newer.
void check(const VersionReply &reply, bool manual)
{
    const bool forced = reply.minimum > CLIENT_VERSION;
    const bool newer = reply.current > CLIENT_VERSION;
    const bool pressing = reply.middle > CLIENT_VERSION;
    switch (reply.outcome) {
    // A failure carries one of the four fixed texts, or the network prefix followed by a number
    // other than 200, such as the prefix then 404.
    case VersionReply::Failed: {
        static const QStringList texts = {
            QStringLiteral("数据错误1，请稍后再试！"), QStringLiteral("数据错误2，请稍后再试！"),
            QStringLiteral("数据错误3，请稍后再试！"), QStringLiteral("数据错误4，请稍后再试！")};
        const QString codePrefix = QStringLiteral("网络异常，错误代码：");
        bool codeOk = false;
        const int code = reply.text.mid(codePrefix.size()).toInt(&codeOk);
        require(texts.contains(reply.text) ||
                    (reply.text.startsWith(codePrefix) && codeOk && code != 200),
                "unknown failure text");
        require(reply.url.isEmpty() && reply.signature.isEmpty() && reply.currentText.isEmpty(),
                "a failed reply carries an offer");
        // Returning here skips the check of the shown version, which only the other outcomes
        // reach.
        return;
    }
    case VersionReply::Forced:
        require(forced, "forced without a minimum above ours");
        break;
    case VersionReply::Offered:
        // With minimum and middle at or below ours and current above it, startup must give Newer
        // and a manual request Offered.
        require(!forced && newer && (manual || pressing), "offered without cause");
        break;
    case VersionReply::Newer:
        require(!forced && newer && !manual && !pressing, "newer decided wrongly");
        break;
    case VersionReply::UpToDate:
        require(!forced && !newer, "up to date while a newer version exists");
        require(reply.text == QStringLiteral("当前已是最新版本！"), "wrong up-to-date text");
        break;
    default:
        require(false, "outcome out of range");
    }
    // The text shown must parse back to the very version that was compared.
    require(VersionReply::versionNumber(reply.currentText) == reply.current,
            "shown version differs from the compared one");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Wraps the bytes without copying them; body is used only within this call.
    const QByteArray body =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<int>(size));
    // The same body is decided as at startup and as a manual check, so that the two can be
    // compared below.
    const VersionReply startup = VersionReply::decide(body, false);
    const VersionReply manual = VersionReply::decide(body, true);
    check(startup, false);
    check(manual, true);
    // Only the offer of a tolerated newer version depends on who asked.
    require(startup.outcome == manual.outcome ||
                (startup.outcome == VersionReply::Newer && manual.outcome == VersionReply::Offered),
            "the decision depends on who asked");
    // Who asked may change the outcome, but never the message, URL or signature.
    require(startup.text == manual.text && startup.url == manual.url &&
                startup.signature == manual.signature,
            "the texts depend on who asked");
    return 0;
}
