// F12's picture: where it goes and its name (the pure part), the PNG it is
// written as, read back by libpng, and the keeping itself: a typed F12 through
// the key queue, kept at the next frame's end in the folder the environment
// names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <png.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/keep.h"
#include "platform/keeping.h"
#include "platform/keyqueue.h"
#include "platform/pngfile.h"
#include "platform/screen.h"

namespace fs = std::filesystem;

namespace {

// Where pictures go: what the system says, the folders there are, and the
// answer.
struct foldercase {
    const char *what;
    // In order: the environment's value, the text of user-dirs.dirs, and the home folder; nullptr
    // stands for one the system does not give.
    keepplaces places;
    // The only folders that exist for the case, matched letter for letter. A folder given as
    // "$HOME/shots/" is therefore found only if the slash at its end is gone before the lookup.
    std::set<std::string> folders;
    std::string folder;
};

// Passes the case's folders to isfolder, which gets nothing but a path. It must be set before
// keepfolderfor is called, and it points at a local of the test body, so it is not to be used
// after that.
std::set<std::string> *existing;

bool isfolder(const std::string &path) {
    return existing->count(path) > 0;
}

// Several rows list a folder that a wrong rule would pick, so that the mistake shows. Both "/old"
// and the quoted path exist, so taking the first line instead of the last fails; "/Bilder" and
// "/Pictures" exist in the row without a home, so treating a missing home as an empty string fails
// too. In the C++ text a\\\"b is a\"b in the file, which is read as a"b.
const foldercase FOLDERCASES[] = {
    {"the environment's folder first",
     {"/shots", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/u"},
     {"/shots", "/home/u/Bilder", "/home/u/Pictures"},
     "/shots"},
    {"the environment's $HOME is the home folder",
     {"$HOME/shots/", nullptr, "/home/u"},
     {"/home/u/shots"},
     "/home/u/shots"},
    {"an environment's folder that is not there: the user's file next",
     {"/gone", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/u"},
     {"/home/u/Bilder", "/home/u/Pictures"},
     "/home/u/Bilder"},
    {"a relative environment value names nothing",
     {"shots", nullptr, "/home/u"},
     {"shots", "/home/u/Pictures"},
     "/home/u/Pictures"},
    {"user-dirs.dirs as xdg-user-dirs writes it, comments and all",
     {nullptr,
      "# This file is written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "XDG_PICTURES_DIR=\"$HOME/My Pictures\"\n",
      "/home/u"},
     {"/home/u/My Pictures", "/home/u/Pictures"},
     "/home/u/My Pictures"},
    {"user-dirs.dirs with a whole path, a backslash, the last line counting",
     {nullptr, "XDG_PICTURES_DIR=\"/old\"\n  XDG_PICTURES_DIR=\"/data/a\\\"b\"\n", "/home/u"},
     {"/old", "/data/a\"b"},
     "/data/a\"b"},
    {"user-dirs.dirs set to the home folder means none is set",
     {nullptr, "XDG_PICTURES_DIR=\"$HOME/\"\n", "/home/u"},
     {"/home/u", "/home/u/Pictures"},
     "/home/u/Pictures"},
    {"a look-alike key is not the pictures folder",
     {nullptr, "XDG_PICTURES_DIRS=\"/a\"\nMY_XDG_PICTURES_DIR=\"/b\"\n", "/home/u"},
     {"/a", "/b"},
     "."},
    {"~/Pictures when nothing names a folder",
     {nullptr, nullptr, "/home/u/"},
     {"/home/u/Pictures"},
     "/home/u/Pictures"},
    {"the current folder when ~/Pictures is not there", {nullptr, "", "/home/u"}, {"/home/u"}, "."},
    {"no home: $HOME names nothing, and there is no ~/Pictures",
     {"$HOME/shots", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", nullptr},
     {"/shots", "/Bilder", "/Pictures", "Pictures"},
     "."},
    {"root's home", {nullptr, nullptr, "/"}, {"/Pictures"}, "/Pictures"},
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of foldercase;
// a failing case is then reported by its description.
void PrintTo(const foldercase &c, std::ostream *os) {
    *os << c.what;
}

class keepfolders : public testing::TestWithParam<foldercase> {};

TEST_P(keepfolders, thefirstthatisthere) {
    // A copy, because GetParam() is const and existing points to a set that is not.
    std::set<std::string> folders = GetParam().folders;
    existing = &folders;
    EXPECT_EQ(keepfolderfor(GetParam().places, isfolder), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(keep, keepfolders, testing::ValuesIn(FOLDERCASES));

TEST(keep, thenamesaystheframes) {
    // The last row is the largest uint64_t, which a signed or 32-bit conversion on the way to the
    // name would spoil.
    const struct {
        uint64_t frames;
        const char *name;
    } cases[] = {{0, "draxum-0.png"},
                 {1, "draxum-1.png"},
                 {5000, "draxum-5000.png"},
                 {18446744073709551615u, "draxum-18446744073709551615.png"}};
    for (const auto &c : cases) EXPECT_EQ(keepname(c.frames), c.name);
}

// A PNG read back by libpng as RGB, with its header's bit depth.
struct decoded {
    // Stays false unless libpng read the whole picture; the size and the pixels count only when it
    // is true.
    bool ok;
    int w, h, depth, colourtype;
    std::vector<uint8_t> rgb;
};

decoded decode(const std::vector<uint8_t> &png) {
    decoded d{};
    // 33 bytes are the 8 of the signature and the 25 of the header chunk (length 4, type 4, data
    // 13, checksum 4). Anything shorter has no full header, and the reads at 24 and 25 below could
    // run past its end.
    if (png.size() < 33) return d;
    d.depth = png[24];
    d.colourtype = png[25];
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return d;
    // Set after the begin call, which fills in the file's own format, and before PNG_IMAGE_SIZE,
    // which works from this field. libpng then turns palette indices into three bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    d.rgb.resize(PNG_IMAGE_SIZE(image));
    d.ok = png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr) != 0;
    d.w = int(image.width);
    d.h = int(image.height);
    png_image_free(&image);
    return d;
}

// The palette for up to 256 colours: the screen's 16, then made-up ones.
std::vector<rgb> palettefor(int n) {
    std::vector<rgb> p;
    // Past the screen's colours the red part is the index itself, so no two of the made-up colours
    // are alike; the blue part wraps at 256. Index 40 gives 40, 215 and 24 (280 - 256).
    for (int i = 0; i < n; ++i)
        p.push_back(i < NCOLORS ? PALETTE[i] : rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    return p;
}

TEST(keep, pngreadsbackasdrawn) {
    // Sizes and palettes where a writer goes wrong: one pixel, odd widths
    // (a half-filled last byte), rows past one stored block, the screen
    // itself, and 8 bits a pixel past 16 colours.
    const struct {
        // The stride is the distance between rows in the source, at least the width. 3 wide with
        // stride 5 leaves two bytes after each row that must not reach the picture.
        int w, h, colours, stride;
    } cases[] = {{1, 1, 16, 1},       {3, 2, 16, 5},        {17, 5, 2, 17}, {640, 480, 16, 640},
                 {301, 250, 16, 301}, {255, 300, 256, 260}, {7, 3, 17, 7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.colours);
        std::vector<uint8_t> pixels(size_t(c.stride) * size_t(c.h));
        // Scatters the indices but keeps each below the number of colours: with 16 colours, i = 1
        // gives 20737779 % 16 = 3. The bytes between rows get the same pattern, so a writer that
        // ignores the stride gives wrong pixels.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t((i * 2654435761u >> 7) % unsigned(c.colours));
        const std::vector<rgb> palette = palettefor(c.colours);
        std::vector<uint8_t> png;
        pngindexed(pixels.data(), c.stride, c.w, c.h, palette.data(), c.colours, png);
        const decoded d = decode(png);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.w, c.w);
        EXPECT_EQ(d.h, c.h);
        EXPECT_EQ(d.colourtype, 3);
        // Two colours are still written at 4 bits, not 1; 17 is the first count that needs 8.
        EXPECT_EQ(d.depth, c.colours <= 16 ? 4 : 8);
        // Counted and checked once, so that a broken writer gives one failure and not one for each
        // of the 307200 pixels of the largest case.
        int wrong = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const rgb want = palette[pixels[size_t(y) * size_t(c.stride) + size_t(x)]];
                // The decoded rows are packed, so this side steps by the width where the source
                // steps by the stride.
                const uint8_t *got = d.rgb.data() + 3 * (size_t(y) * size_t(c.w) + size_t(x));
                wrong += got[0] != want.r || got[1] != want.g || got[2] != want.b;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A file that cannot be opened gives an empty vector, which decode then answers with ok false.
std::vector<uint8_t> readfile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> filesin(const fs::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted to compare with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// The keeping through the key queue, into a folder of its own.
class keeping : public testing::Test {
  protected:
    fs::path folder;
    void SetUp() override {
        // mkdtemp writes the name it chose over the six X's, so this has to be an array of its own
        // and not a pointer to a literal.
        char name[] = "/tmp/draxum-keep-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        // The environment's folder comes before all others, so the pictures land here whatever the
        // user's own settings are; the 1 replaces a value already set.
        setenv("XDG_PICTURES_DIR", name, 1);
        keyqueuereset();
        clearscreen();
    }
    void TearDown() override {
        keepstop();
        keyqueuereset();
        unsetenv("XDG_PICTURES_DIR");
        // Removes what is inside as well, such as the directory one test puts in the picture's
        // way.
        fs::remove_all(folder);
    }
    void typef12() {
        const unsigned char f12[2] = {0, 134};
        postkeys(f12, 2, KEY_TYPED);
    }
};

TEST_F(keeping, atthenextframeendthescreenasitstands) {
    keepstart();
    // Three frames end before F12 is typed, so the picture is taken at the end of the fourth and
    // is named draxum-4.png.
    for (int i = 0; i < 3; ++i) keepframe();
    drawline(0, 0, 639, 479, 14);
    drawline(5, 400, 600, 3, 9);
    typef12();
    typef12(); // twice in a frame: one picture
    EXPECT_FALSE(haskey());
    // Captured over all three frame ends, so the comparison below also shows that the message came
    // once, not again for the second F12 or the later frames.
    testing::internal::CaptureStderr();
    keepframe();
    drawline(0, 479, 639, 0, 12); // after the picture was taken
    keepframe();
    keepframe();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(filesin(folder), std::vector<std::string>{"draxum-4.png"});
    EXPECT_EQ(said, "draxum: picture saved as " + (folder / "draxum-4.png").string() + "\n");
    const decoded d = decode(readfile(folder / "draxum-4.png"));
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.w, SCREENW);
    ASSERT_EQ(d.h, SCREENH);
    EXPECT_EQ(d.depth, 4);
    // The picture has the two lines but not the third.
    const auto at = [&](int x, int y) {
        const uint8_t *p = d.rgb.data() + 3 * (size_t(y) * SCREENW + size_t(x));
        return rgb{p[0], p[1], p[2]};
    };
    const auto same = [](rgb a, rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    EXPECT_TRUE(same(at(0, 0), PALETTE[14]));
    EXPECT_TRUE(same(at(5, 400), PALETTE[9]));
    // This is where the third line starts, and neither of the first two passes through it, so it
    // must still be the background.
    EXPECT_TRUE(same(at(0, 479), PALETTE[0]));
}

TEST_F(keeping, nothingbeforegraphicsstartsorafteritends) {
    // Typed before keepstart, so it must not be saved by the frames that follow; the one typed
    // just before keepstop is likewise dropped, not held over for the next start.
    typef12();
    keepstart();
    keepframe();
    keepframe();
    typef12();
    keepstop();
    keepframe();
    EXPECT_FALSE(haskey());
    EXPECT_TRUE(filesin(folder).empty());
    // Started again, the count begins again.
    keepstart();
    // This is frame 1 of the new run and the next one is frame 2. A count carried over from the
    // two frames above would give a higher number in the name.
    keepframe();
    typef12();
    testing::internal::CaptureStderr();
    keepframe();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(filesin(folder), std::vector<std::string>{"draxum-2.png"});
}

TEST_F(keeping, afilethatcannotbewrittenissaid) {
    // A directory of that name makes opening the file for writing fail even for root, which a
    // folder without write permission would not.
    fs::create_directory(folder / "draxum-1.png"); // in the way
    keepstart();
    typef12();
    testing::internal::CaptureStderr();
    keepframe();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "draxum: cannot save the picture as " + (folder / "draxum-1.png").string() +
                        ": Is a directory\n");
}

} // namespace
