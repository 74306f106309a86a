// A child for the child-process runner's tests. Its arguments are commands,
// run in order:
//   out TEXT / err TEXT   write TEXT and a line feed to standard output / error
//   env NAME              write NAME's value (UTF-8) or "<unset>" to standard output
//   args                  write every later argument on a line of its own, and stop
//   echo                  copy standard input to standard output line by line until it ends
//   wait                  read standard input until it ends, writing nothing
//   exit CODE             end with CODE

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "os/windows/wide.hpp"
#endif

#include "support/temp_folder.hpp"

namespace {

// The arguments as UTF-8; on Windows from the UTF-16 command line, since
// the narrow ones are in the system's code page.
std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) {
        args.push_back(kelvane::os::windows::narrow(wide[i]));
    }
    ::LocalFree(wide);
    return args;
#else
    return {argv, argv + argc};
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The bytes as written, without line-end translation.
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)_setmode(_fileno(stderr), _O_BINARY);
    (void)_setmode(_fileno(stdin), _O_BINARY);
#endif
    const std::vector<std::string> args = arguments(argc, argv);
    const auto size = static_cast<int>(args.size());
    for (int i = 1; i < size; ++i) {
        const std::string_view command = args[i];
        const char* next = i + 1 < size ? args[i + 1].c_str() : "";
        if (command == "out" || command == "err") {
            std::fprintf(command == "out" ? stdout : stderr, "%s\n", next);
            std::fflush(command == "out" ? stdout : stderr);
            ++i;
        } else if (command == "env") {
            const auto value = kelvane::test::get_env(next);
            std::printf("%s\n", value ? value->c_str() : "<unset>");
            std::fflush(stdout);
            ++i;
        } else if (command == "args") {
            for (++i; i < size; ++i) {
                std::printf("[%s]\n", args[i].c_str());
            }
            std::fflush(stdout);
        } else if (command == "echo" || command == "wait") {
            std::string line;
            while (std::getline(std::cin, line)) {
                if (command == "echo") {
                    std::printf("%s\n", line.c_str());
                    std::fflush(stdout);
                }
            }
        } else if (command == "exit") {
            return std::atoi(next);
        }
    }
    return 0;
}
