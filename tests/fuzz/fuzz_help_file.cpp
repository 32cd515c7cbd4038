// Damaged help files, through the help viewer as the launcher uses it: each
// one ends with a page (perhaps partial) or the viewer's notice, never with a
// crash or a hang of the launcher's process. The reading library itself does
// crash, hang and ask for gigabytes on such files; it runs in the reader's
// process, which the viewer outlives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include <QApplication>
#include <QWidget>

#include "ui/qt/help_viewer.hpp"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept to the end: Qt's own statics are gone by the time these would go.
    static auto* app = new QApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto* viewer = new doravel::ui::HelpViewer(new QWidget);
    char path[] = "/tmp/doravel-fuzz-XXXXXX.chm";
    const int fd = mkstemps(path, 4);
    if (fd < 0) return 0;
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    viewer->showDefaultTopic(QString::fromLocal8Bit(path));
    QCoreApplication::processEvents();
    const QString shown = viewer->browser()->toPlainText();
    const bool notice_text =
        shown.startsWith(QStringLiteral("The help file ")) && shown.contains(QStringLiteral("could not be opened"));
    unlink(path);
    if (viewer->showsNotice() && !notice_text) std::abort();
    if (!viewer->showsNotice() && viewer->browser()->source().isEmpty()) std::abort();
    return 0;
}
