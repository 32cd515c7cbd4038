// The window tests run on the offscreen platform, no display needed, but for
// those that on_xvfb.sh runs on an X server of their own.
#include <gtest/gtest.h>

#include <QApplication>

#include "posix_support.hpp"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "C");                   // the document order's root collation, whatever the machine's
    qputenv("DORAVEL_TERMINAL", "none");      // no terminal window for the tests' drivers
    const doravel::test::TemporaryHome home;  // before Qt reads it
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
