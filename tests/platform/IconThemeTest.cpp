// Theme icons found as the icon theme specification finds them, in a scratch tree of icon folders:
// the size that fits or else the closest, inherited themes, hicolor, plain pixmaps, and files
// that must never be opened (a named pipe in an icon's place).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "Corvane/platform/Platform.h"
#include "TempTree.h"

namespace P = Corvane::Platform;

namespace {

// Two icon folders (a person's and the system's) and a pixmaps folder; the theme "Mine"
// inherits "Base"; hicolor lies in the system folder only.
class IconThemes : public ::testing::Test {
protected:
    void SetUp() override {
        tree.write("system/hicolor/index.theme",
                   "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps,48x48@2/apps,scalable/apps\n\n"
                   "[48x48/apps]\nSize=48\nType=Threshold\n\n[48x48@2/apps]\nSize=48\nScale=2\n\n"
                   "[scalable/apps]\nSize=128\nMinSize=8\nMaxSize=512\nType=Scalable\n");
        tree.write("system/Base/index.theme",
                   "[Icon Theme]\nName=Base\nDirectories=32x32/apps\n\n[32x32/apps]\nSize=32\nType=Fixed\n");
        tree.write("system/Mine/index.theme",
                   "# a comment\n[Icon Theme]\nName=Mine\nInherits=Base, ../escape,hicolor\n"
                   "Directories=16x16/apps,64x64/apps,../../outside\n\n"
                   "[16x16/apps]\nSize=16\nType=Fixed\n\n[64x64/apps]\nSize=64\nType=Fixed\n\n"
                   "[../../outside]\nSize=64\nType=Fixed\n");
        folders.themes = {tree.path("person"), tree.path("system")};
        folders.plain = {tree.path("pixmaps")};
    }
    std::optional<std::string> find(const std::string& name, int size, const std::string& theme = "Mine") {
        return P::themeIconFile(name, size, theme, folders);
    }
    TempTree tree;
    P::IconFolders folders;
};

}  // namespace

TEST_F(IconThemes, TheSizeThatFitsElseTheClosest) {
    tree.write("system/Mine/16x16/apps/chat.png", "x");
    tree.write("system/Mine/64x64/apps/chat.png", "x");
    EXPECT_EQ(find("chat", 64), tree.path("system/Mine/64x64/apps/chat.png"));
    EXPECT_EQ(find("chat", 16), tree.path("system/Mine/16x16/apps/chat.png"));
    EXPECT_EQ(find("chat", 20), tree.path("system/Mine/16x16/apps/chat.png"));
    EXPECT_EQ(find("chat", 200), tree.path("system/Mine/64x64/apps/chat.png"));
    // The person's folder holds the same directory of the theme, without an index of its own.
    tree.write("person/Mine/64x64/apps/chat.svg", "x");
    EXPECT_EQ(find("chat", 64), tree.path("person/Mine/64x64/apps/chat.svg"));
}

TEST_F(IconThemes, InheritedThemesThenHicolorThenPixmaps) {
    tree.write("pixmaps/old.xpm", "x");
    tree.write("system/hicolor/scalable/apps/old.svg", "x");
    tree.write("system/Base/32x32/apps/old.png", "x");
    // Base (inherited) comes before hicolor, which comes before the pixmaps; a theme that
    // inherits nothing still falls back to hicolor, and an unknown theme to hicolor alone.
    EXPECT_EQ(find("old", 64), tree.path("system/Base/32x32/apps/old.png"));
    EXPECT_EQ(find("old", 64, "Base"), tree.path("system/Base/32x32/apps/old.png"));
    tree.remove("system/Base/32x32");
    EXPECT_EQ(find("old", 64), tree.path("system/hicolor/scalable/apps/old.svg"));
    EXPECT_EQ(find("old", 64, "Nowhere"), tree.path("system/hicolor/scalable/apps/old.svg"));
    tree.remove("system/hicolor/scalable");
    EXPECT_EQ(find("old", 64), tree.path("pixmaps/old.xpm"));
    tree.remove("pixmaps/old.xpm");
    EXPECT_EQ(find("old", 64), std::nullopt);
    // Icons drawn at two pixels per point are not taken for their size.
    tree.write("system/hicolor/48x48@2/apps/hidpi.png", "x");
    EXPECT_EQ(find("hidpi", 96), std::nullopt);
}

TEST_F(IconThemes, NamesAndDirectoriesStayInsideTheirFolders) {
    tree.write("system/Mine/64x64/apps/x.png", "x");
    tree.write("outside.png", "x");
    tree.write("escape/index.theme", "[Icon Theme]\nDirectories=apps\n\n[apps]\nSize=64\n");
    tree.write("escape/apps/away.png", "x");
    for (const std::string name : {"", "../outside", "64x64/apps/x", ".", ".."})
        EXPECT_EQ(find(name, 64), std::nullopt) << name;
    EXPECT_EQ(find("outside", 64), std::nullopt);  // a directory "../../outside" is not looked in
    EXPECT_EQ(find("away", 64), std::nullopt);     // nor a theme "../escape"
    EXPECT_EQ(find("x", 64, "../system/Mine"), std::nullopt);
}

TEST_F(IconThemes, ANamedPipeOrAFolderInAnIconsPlaceIsPassedOver) {
    tree.write("system/Mine/16x16/apps/busy.png", "x");
    tree.write("system/Mine/64x64/apps/readme", "");
    ASSERT_EQ(::mkfifo(tree.path("system/Mine/64x64/apps/busy.png").c_str(), 0600), 0);
    std::filesystem::create_directories(tree.path("system/Mine/64x64/apps/busy.svg"));
    EXPECT_EQ(find("busy", 64), tree.path("system/Mine/16x16/apps/busy.png"));
    tree.remove("system/Mine/16x16/apps/busy.png");
    EXPECT_EQ(find("busy", 64), std::nullopt);
    // A named pipe as a theme's index gives no theme, without waiting for a writer.
    tree.remove("system/Base/index.theme");
    ASSERT_EQ(::mkfifo(tree.path("system/Base/index.theme").c_str(), 0600), 0);
    tree.write("system/Base/32x32/apps/base.png", "x");
    EXPECT_EQ(find("base", 32), std::nullopt);
}

TEST_F(IconThemes, AThemeChangedOnDiskIsReadAgain) {
    tree.write("system/Mine/64x64/apps/late.png", "x");
    EXPECT_EQ(find("late", 48), tree.path("system/Mine/64x64/apps/late.png"));
    // A directory made later, as an installed package adds one: the theme is read again.
    tree.write("system/Mine/index.theme",
               "[Icon Theme]\nDirectories=48x48/apps,64x64/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n\n"
               "[64x64/apps]\nSize=64\nType=Fixed\n");
    tree.write("system/Mine/48x48/apps/late.png", "x");
    EXPECT_EQ(find("late", 48), tree.path("system/Mine/48x48/apps/late.png"));
}

TEST(IconFolders, FromTheEnvironment) {
    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_DATA_HOME", "/home/someone/data", 1);
    ::setenv("XDG_DATA_DIRS", "/opt/share/:relative:/usr/share", 1);
    const P::IconFolders folders = P::iconFolders();
    EXPECT_EQ(folders.themes, (std::vector<std::string>{"/home/someone/.icons", "/home/someone/data/icons",
                                                        "/opt/share/icons", "/usr/share/icons"}));
    EXPECT_EQ(folders.plain, (std::vector<std::string>{"/usr/share/pixmaps"}));
}
