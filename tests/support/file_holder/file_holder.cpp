// Holds a file open the way another program does (a spreadsheet program holds its CSV without
// sharing it), so that tests see how the system treats writers of that file meanwhile.
//   glimmora-test-file-holder PATH none|read|all [MILLISECONDS]
// Prints "held" once the file is open, lets go after MILLISECONDS or, without them, at a line
// on standard input, and prints "released". Windows only: elsewhere an open file never keeps
// another process from replacing it.
#include <cstdio>
#include <cwchar>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3) {
        std::fputs("usage: glimmora-test-file-holder PATH none|read|all [MILLISECONDS]\n", stderr);
        return 2;
    }
    DWORD share = 0;
    if (std::wcscmp(argv[2], L"read") == 0) {
        // What a plain Qt or C runtime reader shares: reading and writing, never deletion.
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    } else if (std::wcscmp(argv[2], L"all") == 0) {
        share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    } else if (std::wcscmp(argv[2], L"none") != 0) {
        std::fputs("the sharing is none, read or all\n", stderr);
        return 2;
    }
    HANDLE file = CreateFileW(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open the file: error %lu\n", GetLastError());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    if (argc > 3) {
        Sleep(DWORD(std::wcstoul(argv[3], nullptr, 10)));
    } else {
        char line[16];
        std::fgets(line, sizeof line, stdin);
    }
    CloseHandle(file);
    std::puts("released");
    std::fflush(stdout);
    LocalFree(argv);
    return 0;
}
