// Reads topics and images out of a compiled HTML help file.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct chmFile;

namespace doravel::help_reader {

class ChmArchive {
public:
    // Null when the file cannot be opened as a help file; `error` says why.
    static std::unique_ptr<ChmArchive> open(const std::string& path, std::string& error);
    ~ChmArchive();
    ChmArchive(const ChmArchive&) = delete;
    ChmArchive& operator=(const ChmArchive&) = delete;

    // An object such as "/index.html"; nothing when it is not there.
    std::optional<std::string> read(std::string_view object_path) const;

    // The topic to show first: the one the file names, else a usual index
    // page, else its first page. Empty when it has no page at all.
    std::string default_topic() const;

    // Calls `visit` with the path of every page, image and other file in it.
    void for_each_file(const std::function<void(const std::string&)>& visit) const;

private:
    explicit ChmArchive(chmFile* file) : file_(file) {}
    bool has(const std::string& object_path) const;
    std::string named_default_topic() const;

    chmFile* file_;
};

}  // namespace doravel::help_reader
