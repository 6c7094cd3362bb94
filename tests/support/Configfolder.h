#pragma once
// The user's configuration folder (XDG_CONFIG_HOME, where the registry
// store lives) pointed at a fresh temporary folder for the object's
// lifetime; the previous setting, or its absence, comes back afterwards.

#include <cstdlib>
#include <optional>
#include <string>

#include "Tempfolder.h"

class TConfigFolder {
public:
    TConfigFolder()
    {
        if (const char* saved = std::getenv("XDG_CONFIG_HOME")) saved_ = saved;
        ::setenv("XDG_CONFIG_HOME", folder_.Path().c_str(), 1);
    }
    ~TConfigFolder()
    {
        if (saved_)
            ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    TConfigFolder(const TConfigFolder&) = delete;
    TConfigFolder& operator=(const TConfigFolder&) = delete;

    const std::string& Path() const { return folder_.Path(); }
    std::string File(const std::string& name) const { return folder_.File(name); }

private:
    TTempFolder folder_;
    std::optional<std::string> saved_;
};
