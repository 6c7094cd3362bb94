#pragma once
// What the benchmarks of windows share: one application object on the
// offscreen platform (unless another is asked for), and the process's
// memory, resident now and at its most.

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>
#include <unistd.h>

// The application, made at the first call with the program's name.
inline QApplication& BenchApplication(const char* program)
{
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(program), nullptr};
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: at exit the static destruction order of the
    // program's and Qt's globals is not the application object's to meet.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

inline double ResidentMB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

inline double PeakMB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}
