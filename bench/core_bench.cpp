// Listing, choosing an action and RUN, each beside its reference.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.hpp"
#include "launcher/launcher.hpp"
#include "launcher/lists.hpp"
#include "launcher/names.hpp"
#include "platform/platform.hpp"

extern char** environ;

namespace doravel::bench {
namespace {

class NoScreen : public Screen {
public:
    void show_message(const std::string&, const std::string& text) override { last = text; }
    void show_help(const std::string&) override {}
    void post(std::function<void()>) override {}
    std::string last;
};

// Doravel's listing: the platform call, the pattern and the ordering.
void BM_Listing(benchmark::State& state) {
    FileListBox list;
    list.set_folder(txt_folder(state.range(0)));
    list.set_pattern("*.txt");
    for (auto _ : state) {
        list.refresh();
        benchmark::DoNotOptimize(list.count());
    }
    std::size_t name_bytes = 0;
    for (int i = 0; i < list.count(); ++i) name_bytes += list.text(i).size();
    // What the entries hold on the heap, against the bytes of their names.
    const std::size_t before = heap_in_use();
    {
        FileListBox fresh;
        fresh.set_folder(list.folder());
        fresh.set_pattern(list.pattern());
        const std::size_t with_empty_list = heap_in_use();
        fresh.refresh();
        state.counters["entry_bytes"] = static_cast<double>(heap_in_use() - with_empty_list);
        benchmark::DoNotOptimize(before);
    }
    state.counters["name_bytes"] = static_cast<double>(name_bytes);
    state.counters["files"] = static_cast<double>(state.range(0));
    state.counters["listed"] = list.count();
}

// The limit: a readdir loop that only counts the names.
void BM_BareReaddir(benchmark::State& state) {
    const std::string folder = txt_folder(state.range(0));
    for (auto _ : state) {
        DIR* dir = opendir(folder.c_str());
        long names = 0;
        while (readdir(dir) != nullptr) ++names;
        closedir(dir);
        benchmark::DoNotOptimize(names);
    }
    state.counters["files"] = static_cast<double>(state.range(0));
}

// The reference for the listing's order: a bare loop that reads the folder,
// makes the same collation key for each name it keeps and sorts by them.
void BM_BareReaddirKeysSort(benchmark::State& state) {
    const std::string folder = txt_folder(state.range(0));
    for (auto _ : state) {
        DIR* dir = opendir(folder.c_str());
        std::vector<std::pair<std::string, std::string>> entries;
        while (const dirent* entry = readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name.front() == '.' || !matches_pattern(name, "*.txt") || entry->d_type != DT_REG) continue;
            std::string key;
            platform::append_collation_key(name, key);
            entries.emplace_back(std::move(key), name);
        }
        closedir(dir);
        std::sort(entries.begin(), entries.end());
        benchmark::DoNotOptimize(entries.data());
    }
}

// Choosing SHOW_TXT, whose folder holds this many documents.
void BM_ChooseAction(benchmark::State& state) {
    setenv("WINEPREFIX", prefix(state.range(0)).c_str(), 1);
    NoScreen screen;
    Launcher launcher(screen, platform::working_folder());
    launcher.Form_Load();
    for (auto _ : state) {
        launcher.lstAction.set_current_index(6);
        launcher.lstAction_Click();
        benchmark::DoNotOptimize(launcher.lstFile.count());
    }
}

std::string driver_folder() {
    const char* folder = std::getenv("DORAVEL_BENCH_DRIVER_DIR");
    return folder != nullptr ? folder : platform::program_folder() + "/driver";
}

// RUN: start the driver, reset, read the 1,000-file folder again.
void BM_Run(benchmark::State& state) {
    setenv("WINEPREFIX", prefix(state.range(0)).c_str(), 1);
    NoScreen screen;
    Launcher launcher(screen, driver_folder());
    launcher.Form_Load();
    launcher.lstAction.set_current_index(6);
    launcher.lstAction_Click();
    for (auto _ : state) {
        launcher.lstAction.Tag = "SHOW_TXT";
        launcher.lstFile.Tag = "document-000000";
        launcher.cmdRun_Click();
    }
    if (!screen.last.empty()) state.SkipWithError(screen.last.c_str());
}

// The reference: posix_spawn of the same driver, and one listing.
void BM_SpawnAndList(benchmark::State& state) {
    const std::string driver = driver_folder() + "/DORSHOW.BAT";
    FileListBox list;
    list.set_folder(txt_folder(state.range(0)));
    list.set_pattern("*.txt");
    char* argv[] = {const_cast<char*>("DORSHOW.BAT"), const_cast<char*>("SHOW_TXT"),
                    const_cast<char*>("document-000000"), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, driver.c_str(), nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        list.refresh();
        state.PauseTiming();
        waitpid(pid, nullptr, 0);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_Listing)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareReaddir)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareReaddirKeysSort)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChooseAction)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Run)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpawnAndList)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace doravel::bench

BENCHMARK_MAIN();
