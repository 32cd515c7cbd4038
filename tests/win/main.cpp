// The Windows test program. A crash must fail the run: under Wine a crashed
// process may otherwise end with 0, and a dialog may wait for a click.
#include <gtest/gtest.h>

#include <windows.h>

namespace {

LONG WINAPI end_on_crash(EXCEPTION_POINTERS* exception) {
    std::fprintf(stderr, "crashed with exception 0x%08lx\n",
                 static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode));
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 134);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    SetUnhandledExceptionFilter(end_on_crash);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
