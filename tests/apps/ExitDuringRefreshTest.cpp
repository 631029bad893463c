// The process ends with exit() (as Qt and the command modes end it) while a worker refreshes: the
// worker goes on listing the running applications, sampling the machine and judging the sample
// while exit() runs the static destructors, so whatever a refresh reads must outlive them. Under
// AddressSanitizer an object destroyed under the worker is a reported use after free, which ends
// the process with a failing status.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Corvane/Advisor.h"
#include "Corvane/Rules.h"
#include "Corvane/Sampler.h"
#include "Corvane/platform/Platform.h"

namespace {

std::atomic<int> refreshes{0};
std::string dataHome;  // the person's data folder, made for the exiting process

// Runs at exit after every static object made since it was registered has been destroyed, and
// keeps the process alive until the worker has refreshed once more from start to end.
void waitForTheWorker() {
    const int seen = refreshes.load();
    while (refreshes.load() < seen + 2) std::this_thread::yield();
    std::error_code ignored;
    std::filesystem::remove_all(dataHome, ignored);
}

// Refreshes as the app's workers do, over and over; an app is installed before each refresh, so
// the desktop entries are read again each time.
[[noreturn]] void refreshForever() {
    Corvane::Sampler sampler;
    Corvane::Advisor advisor;
    for (int n = 0;; ++n) {
        const std::string entries = dataHome + "/applications/";
        std::filesystem::remove(entries + "other-" + std::to_string(n - 1) + ".desktop");
        std::ofstream(entries + "other-" + std::to_string(n) + ".desktop")
            << "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/env other\n";
        Corvane::Sampler::RegularApps apps;
        for (const auto& app : Corvane::Platform::runningApplications()) apps[app.bundlePath] = app.pid;
        const Corvane::Snapshot snapshot = sampler.sample(apps, 0);
        if (!advisor.cached(snapshot)) Corvane::Rules::diagnose(snapshot);
        if (advisor.needsWords(snapshot)) advisor.advise(snapshot);
        ++refreshes;
    }
}

}  // namespace

TEST(Refresh, OnAWorkerWhileTheProcessExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing read before
    EXPECT_EXIT(
        {
            // This test program is an installed app, the only one: the refresh names it.
            std::string folder = (std::filesystem::temp_directory_path() / "quendle-XXXXXX").string();
            if (!::mkdtemp(folder.data())) std::exit(3);
            dataHome = folder;
            std::filesystem::create_directories(dataHome + "/applications");
            std::ofstream(dataHome + "/applications/exit-test.desktop")
                << "[Desktop Entry]\nType=Application\nName=Exit Test\nExec="
                << Corvane::Platform::executablePath().value_or("") << "\n";
            ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
            ::setenv("XDG_DATA_DIRS", (dataHome + "/none").c_str(), 1);
            std::atexit(waitForTheWorker);  // before the first refresh makes anything
            std::thread(refreshForever).detach();
            while (refreshes.load() == 0) std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
