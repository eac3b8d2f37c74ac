#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/app/ClientProgram.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    const int status = client::RunClient(args);
    // The automation reader may still be blocked on stdin: end without waiting for it.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
