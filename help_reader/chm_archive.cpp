#include "help_reader/chm_archive.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include <chm_lib.h>
#include <sys/stat.h>

namespace doravel::help_reader {
namespace {

// No help object is anywhere near this; a damaged file may claim more.
constexpr LONGUINT64 kLargestObject = 64ull << 20;

bool is_page(std::string_view path) {
    auto ends_with = [&](std::string_view suffix) {
        if (path.size() < suffix.size()) return false;
        for (std::size_t i = 0; i < suffix.size(); ++i) {
            char c = path[path.size() - suffix.size() + i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != suffix[i]) return false;
        }
        return true;
    };
    return ends_with(".htm") || ends_with(".html");
}

int first_page(chmFile*, chmUnitInfo* unit, void* context) {
    if (!is_page(unit->path)) return CHM_ENUMERATOR_CONTINUE;
    *static_cast<std::string*>(context) = unit->path;
    return CHM_ENUMERATOR_SUCCESS;
}

int visit_file(chmFile*, chmUnitInfo* unit, void* context) {
    const std::string path = unit->path;
    if (!path.empty() && path.back() != '/')
        (*static_cast<const std::function<void(const std::string&)>*>(context))(path);
    return CHM_ENUMERATOR_CONTINUE;
}

}  // namespace

std::unique_ptr<ChmArchive> ChmArchive::open(const std::string& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "Not a file";
        return nullptr;
    }
    if (std::ifstream probe(path, std::ios::binary); !probe) {
        error = std::strerror(EACCES);
        return nullptr;
    }
    chmFile* file = chm_open(path.c_str());
    if (file == nullptr) {
        error = "Not a help file, or damaged";
        return nullptr;
    }
    std::unique_ptr<ChmArchive> archive(new ChmArchive(file));
    if (archive->default_topic().empty()) {
        error = "No topic in it, or damaged";
        return nullptr;
    }
    return archive;
}

ChmArchive::~ChmArchive() { chm_close(file_); }

std::optional<std::string> ChmArchive::read(std::string_view object_path) const {
    chmUnitInfo unit{};
    const std::string path(object_path);
    if (chm_resolve_object(file_, path.c_str(), &unit) != CHM_RESOLVE_SUCCESS) return std::nullopt;
    if (unit.length > kLargestObject) return std::nullopt;
    std::string content(static_cast<std::size_t>(unit.length), '\0');
    if (content.empty()) return content;
    const LONGINT64 got =
        chm_retrieve_object(file_, &unit, reinterpret_cast<unsigned char*>(content.data()), 0, unit.length);
    if (got <= 0) return std::nullopt;
    content.resize(static_cast<std::size_t>(got));
    return content;
}

bool ChmArchive::has(const std::string& object_path) const {
    chmUnitInfo unit{};
    return chm_resolve_object(file_, object_path.c_str(), &unit) == CHM_RESOLVE_SUCCESS;
}

// The #SYSTEM object: a version, then records of a 16-bit code, a 16-bit
// length and that many bytes; code 2 holds the default topic.
std::string ChmArchive::named_default_topic() const {
    const std::optional<std::string> system = read("/#SYSTEM");
    if (!system) return {};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>((*system)[i]); };
    for (std::size_t at = 4; at + 4 <= system->size();) {
        const unsigned code = byte(at) | (byte(at + 1) << 8);
        const std::size_t length = byte(at + 2) | (byte(at + 3) << 8);
        at += 4;
        if (at + length > system->size()) break;
        if (code == 2) {
            std::string topic = system->substr(at, length);
            topic.resize(std::strlen(topic.c_str()));
            if (topic.empty()) return {};
            return topic.front() == '/' ? topic : "/" + topic;
        }
        at += length;
    }
    return {};
}

void ChmArchive::for_each_file(const std::function<void(const std::string&)>& visit) const {
    chm_enumerate(file_, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, visit_file,
                  const_cast<std::function<void(const std::string&)>*>(&visit));
}

std::string ChmArchive::default_topic() const {
    if (std::string named = named_default_topic(); !named.empty() && has(named)) return named;
    for (const char* usual : {"/index.htm", "/index.html", "/default.htm", "/default.html"})
        if (has(usual)) return usual;
    std::string first;
    chm_enumerate(file_, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, first_page, &first);
    return first;
}

}  // namespace doravel::help_reader
