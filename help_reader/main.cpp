// doravel-help-reader FILE: reads a compiled help file and writes all of it
// to standard output. The help viewer runs it as a process of its own, so
// that a damaged file which makes the reading library crash, hang or ask for
// gigabytes costs this process and never the launcher.
//
// Output: as protocol.hpp describes. The default topic's page comes
// first, so that a reading cut short still shows it.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "help_reader/chm_archive.hpp"
#include "help_reader/protocol.hpp"

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DORAVEL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DORAVEL_ADDRESS_SANITIZER 1
#endif

using namespace doravel::help_protocol;

void put_length(std::size_t length) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                    static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
    std::fwrite(bytes, 1, sizeof bytes, stdout);
}

void put(char kind, const std::string& first, const std::string* second = nullptr) {
    std::fputc(kind, stdout);
    put_length(first.size());
    std::fwrite(first.data(), 1, first.size(), stdout);
    if (second != nullptr) {
        put_length(second->size());
        std::fwrite(second->data(), 1, second->size(), stdout);
    }
    std::fflush(stdout);
}

void limit_this_process() {
    ::alarm(kReaderSeconds);
#ifndef DORAVEL_ADDRESS_SANITIZER  // which needs far more address space than this
    const rlimit memory{1ull << 30, 1ull << 30};
    ::setrlimit(RLIMIT_AS, &memory);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: doravel-help-reader FILE\n");
        return 2;
    }
    limit_this_process();
    std::fputs(kHeader, stdout);
    std::string error;
    const auto archive = doravel::help_reader::ChmArchive::open(argv[1], error);
    if (!archive) {
        put(kError, error);
        std::fputc(kEnd, stdout);
        return 1;
    }
    const std::string topic = archive->default_topic();
    put(kTopic, topic);
    std::uint64_t written = 0;
    auto put_file = [&](const std::string& path) {
        const auto data = archive->read(path);
        if (!data || written + data->size() > kMostBytes) return;
        written += data->size();
        put(kFile, path, &*data);
    };
    put_file(topic);
    archive->for_each_file([&](const std::string& path) {
        if (path != topic) put_file(path);
    });
    std::fputc(kEnd, stdout);
    return 0;
}
