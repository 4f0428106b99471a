#pragma once

// The text of a release statement, written the one way the client reads it: a JSON object
// with its keys in sorted order and no blanks. Shared by tarnix-sign and the demo backend.

#include <cstdint>
#include <cstdio>
#include <string>

inline std::string statementJsonString(const std::string &text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// sha256Hex: 64 lower-case hex digits; expires: seconds since 1970 (UTC).
inline std::string statementText(const std::string &product, const std::string &version,
                                 const std::string &name, std::uint64_t size,
                                 const std::string &sha256Hex, bool forced, std::int64_t expires)
{
    return "{\"expires\":" + std::to_string(expires) +
           ",\"forced\":" + (forced ? "true" : "false") + ",\"name\":" + statementJsonString(name) +
           ",\"product\":" + statementJsonString(product) +
           ",\"sha256\":" + statementJsonString(sha256Hex) + ",\"size\":" + std::to_string(size) +
           ",\"version\":" + statementJsonString(version) + "}";
}
