// Stands where the driver would: writes the arguments it was given, as
// UTF-8 lines, to the file that DORAVEL_RECORD names, and how its own
// command line read.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win/text.hpp"

int wmain(int argc, wchar_t** argv) {
    const DWORD needed = GetEnvironmentVariableW(L"DORAVEL_RECORD", nullptr, 0);
    if (needed == 0) return 2;
    std::wstring record(needed, L'\0');
    record.resize(GetEnvironmentVariableW(L"DORAVEL_RECORD", record.data(), needed));
    const std::wstring part = record + L".part";
    FILE* out = _wfopen(part.c_str(), L"wb");
    if (out == nullptr) return 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = doravel::platform::win::to_utf8(argv[i]);
        std::fwrite(arg.data(), 1, arg.size(), out);
        std::fputc('\n', out);
    }
    std::fclose(out);
    return MoveFileExW(part.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
