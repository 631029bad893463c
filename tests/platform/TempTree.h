/*
 * Hands a test a private directory whose paths are given relative to the root: the constructor
 * makes it, the writing methods create missing parent directories themselves, and the destructor
 * deletes whatever is left.
 */
#pragma once
// A temporary directory tree for tests: files and symbolic links written below a fresh root,
// removed again with the object.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TempTree {
public:
    TempTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quendle-XXXXXX").string();
        // mkdtemp fills in the X's inside this buffer, so pattern holds the real name only after
        // the call.
        char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        root_ = pattern;
    }
    ~TempTree() {
        std::error_code ignored;
        // The error_code form reports file errors without throwing; an exception leaving a
        // destructor would end the program.
        std::filesystem::remove_all(root_, ignored);
    }
    // Two objects with one root would delete it under each other.
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }

    void write(const std::string& relative, const std::string& text) const {
        auto full = std::filesystem::path(path(relative));
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << text;
    }
    void link(const std::string& relative, const std::string& target) const {
        auto full = std::filesystem::path(path(relative));
        std::filesystem::create_directories(full.parent_path());
        std::error_code ignored;
        // create_symlink fails if the name is taken, so an old entry goes first.
        std::filesystem::remove(full, ignored);
        std::filesystem::create_symlink(target, full);
    }
    void remove(const std::string& relative) const {
        std::error_code ignored;
        std::filesystem::remove_all(path(relative), ignored);
    }
    // Copies a recorded tree from tests/fixtures into this one.
    void copyFixture(const std::string& name) const {
        // Links are copied as links, not as what they point to.
        std::filesystem::copy(std::string(QUENDLE_FIXTURES) + "/" + name, root_,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks |
                                  std::filesystem::copy_options::overwrite_existing);
    }

private:
    std::string root_;
};
