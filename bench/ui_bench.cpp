// Filling the document list on screen: from the core's entries to the first
// paint done, on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QTest>

#include "bench_support.hpp"
#include "launcher/lists.hpp"
#include "ui/qt/entry_model.hpp"

namespace doravel::bench {
namespace {

void BM_FillList(benchmark::State& state) {
    FileListBox list;
    list.set_folder(txt_folder(state.range(0)));
    list.set_pattern("*.txt");
    list.refresh();

    QListView view;
    ui::EntryModel model(list.entries(), &view);
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.setGeometry(160, 40, 161, 227);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) state.SkipWithError("the list was never shown");
    const std::size_t before = heap_in_use();
    for (auto _ : state) {
        model.reload();
        view.viewport()->repaint();
    }
    state.counters["view_bytes"] = static_cast<double>(heap_in_use()) - static_cast<double>(before);
    state.counters["rows"] = model.rowCount();
}

BENCHMARK(BM_FillList)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace doravel::bench

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
