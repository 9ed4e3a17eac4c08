// Runs a command beside a loopback HTTP server serving the download tests' pages (TestPage):
//   loopserve URLFILE -- COMMAND [ARGS...]
// URLFILE receives "http://127.0.0.1:PORT/" before the command starts. The server takes at most
// 50 connections and lives at most 60 s; it stops when the command ends, whose status is ours.
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "loopserver.h"

int main(int argc, char** argv)
{
    using namespace ruko;
    if (argc < 4 || std::string(argv[2]) != "--") {
        std::fprintf(stderr, "usage: loopserve URLFILE -- COMMAND [ARGS...]\n");
        return 2;
    }
    TLoopServer server([&server](const std::string& path) { return TestPage(server, path); }, 50, 60000);
    std::ofstream(argv[1]) << server.Url("/") << "\n";
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[3], argv + 3);
        std::perror(argv[3]);
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) < 0) return 1;
    server.Stop();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
