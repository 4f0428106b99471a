/*
 * Looks up compiled-in files by exact name, scanning kAssets in order and returning null when none
 * matches.
 */
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A file of demo/web, compiled into the program.
struct Asset {
    const char *name;
    std::string_view data;
};

extern const Asset kAssets[];
extern const std::size_t kAssetCount;

inline const Asset *findAsset(const std::string &name)
{
    // With duplicate names, the earliest entry wins.
    for (std::size_t i = 0; i < kAssetCount; ++i)
        if (name == kAssets[i].name)
            return &kAssets[i];
    return nullptr;
}
