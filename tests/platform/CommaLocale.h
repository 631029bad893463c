#pragma once
// Switches LC_NUMERIC to a locale whose decimal separator is a comma (as German or French have),
// built in a scratch folder, for as long as the object lives.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

class CommaLocale {
public:
    CommaLocale() {
        char folder[] = "/tmp/comma-locale-XXXXXX";
        if (!::mkdtemp(folder)) return;
        folder_ = folder;
        const std::string source = folder_ + "/comma.def";
        std::FILE* f = std::fopen(source.c_str(), "w");
        if (!f) return;
        std::fputs("LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n", f);
        std::fclose(f);
        const std::string build = "localedef -c -i '" + source + "' '" + folder_ + "/comma' >/dev/null 2>&1";
        if (std::system(build.c_str()) == -1) return;
        ::setenv("LOCPATH", folder_.c_str(), 1);
        active_ = std::setlocale(LC_NUMERIC, "comma") != nullptr;
    }
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, "C");
        ::unsetenv("LOCPATH");
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // False when this machine cannot build such a locale.
    bool active() const { return active_; }

private:
    std::string folder_;
    bool active_ = false;
};
