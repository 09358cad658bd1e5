// Starts a program with the moment of its start in VORKA_BENCH_T0, so the
// program can time itself from there: bench_exec PROGRAM [ARGS...]

#include <cstdio>
#include <ctime>
#include <string>

#include <stdlib.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_exec PROGRAM [ARGS...]\n");
        return 2;
    }
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const long long ns = static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    setenv("VORKA_BENCH_T0", std::to_string(ns).c_str(), 1);
    execv(argv[1], argv + 1);
    std::perror("bench_exec");
    return 127;
}
