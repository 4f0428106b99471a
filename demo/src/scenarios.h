#pragma once

#include <string>
#include <vector>

// How the version API answers, chosen once on the command line.
struct Scenario {
    const char *name;
    const char *summary;
};

const std::vector<Scenario> &scenarios();
bool isScenario(const std::string &name);

// The version API's reply for a scenario. "hang" has no reply; the caller never answers.
struct ApiReply {
    int httpStatus;
    std::string body;
};

// installerBaseUrl is the address the installer is served under, without the file name;
// signedMembers (see signRelease) are added to the result as they are.
ApiReply versionReply(const std::string &scenario, const std::string &installerBaseUrl,
                      const std::string &signedMembers);

// The installer's file name in a scenario's download address.
std::string installerName(const std::string &scenario);

// Whether a scenario's update is forced.
bool forcedUpdate(const std::string &scenario);

// The version a scenario announces as current; it also names the installer file.
std::string announcedVersion(const std::string &scenario);
