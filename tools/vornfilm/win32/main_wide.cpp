// The wide-character entry point: arguments arrive as UTF-16 whatever the
// system's code page, and go on to the verbs as UTF-8.
#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

#include <string>
#include <vector>

#include "verbs/verbs.hpp"
#include "win32/wic.hpp"

int wmain(int argc, wchar_t **argv) {
    std::vector<std::string> texts;
    for (int i = 0; i < argc; ++i)
        texts.push_back(vornfilm::cli::win32::Utf8(argv[i]));
    std::vector<char *> args;
    for (std::string &text : texts)
        args.push_back(text.data());
    args.push_back(nullptr);
    // The same bytes as on Linux: lines end in LF, and JSON is the same file.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Messages hold UTF-8 file names; a console shows them as such while we run.
    const UINT consoleCodePage = GetConsoleOutputCP();
    if (consoleCodePage != 0) SetConsoleOutputCP(CP_UTF8);
    const int status = vornfilm::cli::Run(argc, args.data());
    if (consoleCodePage != 0) SetConsoleOutputCP(consoleCodePage);
    return status;
}
