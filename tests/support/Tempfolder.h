#pragma once
// A fresh folder under the system's temporary folder, removed with its files
// at the end of the scope.

#include <filesystem>
#include <stdexcept>
#include <stdlib.h>
#include <string>

class TTempFolder {
public:
    TTempFolder()
    {
        // mkdtemp picks a name nobody else holds and creates it in one step.
        std::string pattern = (std::filesystem::temp_directory_path() / "velkor-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("Cannot create a temporary folder");
        path_ = pattern;
    }
    ~TTempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // Path of a file in the folder.
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
