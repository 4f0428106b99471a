/*
 * Builds the version API's JSON reply for each scenario. versionsFor picks the current, minimum
 * and middle versions and a description, and resultObject turns them, with the download address
 * and any signed members, into the result object. versionReply wraps that in a status or damages
 * it as the broken scenarios require. JSON is built by string concatenation, with jsonString
 * quoting each value.
 */
#include "scenarios.h"

#include "tarnix_version.h"

#include <cstdio>

namespace
{
const char *const kClientVersion = TARNIX_VERSION;
const char *const kNewVersion = "1.07";

struct Versions {
    const char *current;
    const char *min;
    const char *middle;
    const char *description;
};

const char *const kNewFeatures = "Tarnix 1.07 新版本：\n"
                                 "· 新增消息提醒，重要通知不再错过\n"
                                 "· 登录速度提升约一倍\n"
                                 "· 修复若干已知问题";

Versions versionsFor(const std::string &scenario)
{
    // In latest every version equals the client's own, so nothing is newer; in silent only
    // current_version is newer, with middle_version staying at the client's version; in forced
    // even min_version is the new one.
    if (scenario == "latest")
        return {kClientVersion, kClientVersion, kClientVersion,
                "Tarnix " TARNIX_VERSION "：当前正式版本。"};
    if (scenario == "silent")
        return {kNewVersion, "1.00", kClientVersion, kNewFeatures};
    if (scenario == "forced")
        return {kNewVersion, kNewVersion, kNewVersion,
                "Tarnix 1.07 重要安全更新：旧版本已停止服务，请升级后继续使用。"};
    // "offer" and the broken scenarios, whose bodies wrap an offer in some fault.
    return {kNewVersion, "1.00", kNewVersion, kNewFeatures};
}

std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    // Bytes are walked unsigned so that UTF-8 bytes of 0x80 and above compare as large and are
    // copied unchanged, keeping the description's text intact.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string statusObject(const char *code)
{
    return "{\"code\":" + jsonString(code) + "}";
}

std::string resultObject(const std::string &scenario, const std::string &installerBaseUrl,
                         const std::string &signedMembers)
{
    const Versions v = versionsFor(scenario);
    std::string result =
        "{\"current_version\":" + jsonString(v.current) + ",\"min_version\":" + jsonString(v.min) +
        ",\"middle_version\":" + jsonString(v.middle) +
        ",\"app_description\":" + jsonString(v.description) +
        ",\"download_url\":" + jsonString(installerBaseUrl + installerName(scenario));
    // signedMembers begins with its own comma, so an empty string leaves a valid object and a
    // non-empty one adds members after download_url.
    return result + signedMembers + "}";
}
} // namespace

const std::vector<Scenario> &scenarios()
{
    static const std::vector<Scenario> list = {
        {"latest", "every version is " TARNIX_VERSION ": the client is up to date"},
        {"silent", "only current_version is newer (1.07): the tray entry is marked"},
        {"offer", "middle_version is newer (1.07): start-up offers the update"},
        {"forced", "min_version is newer (1.07): the update cannot be declined"},
        {"bad-json", "the body is cut off in the middle of the JSON"},
        {"not-object", "the body is a JSON array holding the reply"},
        {"no-status", "the reply has no \"status\" member"},
        {"code-500", "\"status\" carries the code \"500\""},
        {"http-error", "HTTP status 500 with an error body"},
        {"hang", "the request is accepted and never answered"},
    };
    return list;
}

bool isScenario(const std::string &name)
{
    for (const Scenario &s : scenarios())
        if (name == s.name)
            return true;
    return false;
}

std::string announcedVersion(const std::string &scenario)
{
    return versionsFor(scenario).current;
}

std::string installerName(const std::string &scenario)
{
    // With latest the file is named after the client's own version; every other scenario names it
    // tarnix-setup-1.07.sh.
    return std::string("tarnix-setup-") + versionsFor(scenario).current + ".sh";
}

bool forcedUpdate(const std::string &scenario)
{
    return scenario == "forced";
}

ApiReply versionReply(const std::string &scenario, const std::string &installerBaseUrl,
                      const std::string &signedMembers)
{
    const std::string result = resultObject(scenario, installerBaseUrl, signedMembers);
    const std::string ok = "{\"status\":" + statusObject("200") + ",\"result\":" + result + "}";
    // bad-json keeps the first half of the good body, rounding down: a 301-byte body becomes 150
    // bytes, cut inside the JSON.
    if (scenario == "bad-json")
        return {200, ok.substr(0, ok.size() / 2)};
    if (scenario == "not-object")
        return {200, "[" + ok + "]"};
    if (scenario == "no-status")
        return {200, "{\"result\":" + result + "}"};
    if (scenario == "code-500")
        return {200, "{\"status\":" + statusObject("500") + ",\"result\":" + result + "}"};
    if (scenario == "http-error")
        return {500, "{\"status\":" + statusObject("500") +
                         ",\"message\":\"internal server error (demo)\"}"};
    // hang falls through to here and gets the normal offer reply; not answering it is up to the
    // caller.
    return {200, ok};
}
