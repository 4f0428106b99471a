#pragma once

#include <string>

class InstallerBody;

// Signs the installer exactly as it is served, padding included, the way tarnix-sign signs a
// file: libsodium's multi-part Ed25519, fed in chunks so that a large installer is never held
// in memory. keyFile is a tarnix-sign secret key file. With spoil set the signature is made
// wrong on purpose; keyFile may then be empty, and a throwaway key is used.
// Returns false and sets error when the key file is unusable.
bool signInstaller(const InstallerBody &body, const std::string &keyFile, bool spoil,
                   std::string &signatureBase64, std::string &error);

// What a release adds to the version reply's result, as JSON members each after a comma: the
// installer's signature ("download_signature") and the release statement of the installer
// served as name, for version, forced or not, good for 30 days ("release_statement"), with its
// signature ("release_signature"), all made with keyFile as tarnix-sign makes them. With spoil
// set both signatures are wrong. Returns false and sets error when the key file is unusable.
bool signRelease(const InstallerBody &body, const std::string &keyFile, bool spoil,
                 const std::string &version, const std::string &name, bool forced,
                 std::string &members, std::string &error);
