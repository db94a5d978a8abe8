// The files the build makes from the source image and the program's identity: the window's
// built-in icon, the icon files of the host configuration, the desktop entry and the AppStream
// metadata. Read as an installer or another system would read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_config.hpp"
#include "host/window_icon.hpp"

namespace pos::host {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const fs::path kDir = POS_PACKAGING_DIR;

// A file that can't be opened gives an empty vector and no error. The tests therefore check a size
// or a signature before they read fields.
Bytes read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}
std::string text(const fs::path& p) {
    Bytes b = read(p);
    return std::string(b.begin(), b.end());
}
// Reads n bytes, lowest first, by starting at the last one and shifting: 28 00 00 00 gives 40. n
// may be at most 4, and at() throws when the range passes the end of the data.
std::uint32_t le(const Bytes& b, size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | b.at(at + i);
    return v;
}
// The first byte is widened before its shift, because a byte of 0x80 or more moved up 24 places
// would not fit a signed int. The other shifts stay in range.
std::uint32_t be32(const Bytes& b, size_t at) {
    return (std::uint32_t{b.at(at)} << 24) | (b.at(at + 1) << 16) | (b.at(at + 2) << 8) |
           b.at(at + 3);
}
// The 24 bytes asked for cover the 8-byte signature, the 8 bytes that open the first chunk, and
// the width and height. Once this holds, png_size can read at the same offset without running past
// the end.
bool is_png(const Bytes& b, size_t at = 0) {
    static const std::uint8_t magic[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return b.size() >= at + 24 && std::equal(std::begin(magic), std::end(magic), b.begin() + at);
}
// A PNG's size from its header chunk.
std::pair<std::uint32_t, std::uint32_t> png_size(const Bytes& b, size_t at = 0) {
    // Signature (8), chunk length (4) and chunk type (4) come first, so the width is at 16 and the
    // height at 20, both big-endian.
    return {be32(b, at + 16), be32(b, at + 20)};
}

TEST(WindowIcon, IsA16By16RgbaImageOfTheSourceInTheHostConfiguration) {
    auto icon = window_icon_rgba();
    // 16 x 16 pixels of 4 bytes each make 1024.
    ASSERT_EQ(icon.size(), 1024u);
    EXPECT_EQ(kWindowIconSize, 16);
    // The same bytes the build wrote for the window test, and the ones the host is given.
    Bytes raw = read(kDir / "window_icon.rgba");
    EXPECT_EQ(raw, Bytes(icon.begin(), icon.end()));
    static const WebFileTable empty;
    HostConfig c = build_app_context(empty);
    // Comparing addresses, not contents, shows that the configuration refers to the built-in
    // pixels instead of holding a copy.
    EXPECT_EQ(c.window_icon.data(), icon.data());
    EXPECT_EQ(c.window_icon.size(), icon.size());
    int opaque = 0;
    // Starts at byte 3 and steps by 4 to visit the alpha values alone. More than 64 of the 256
    // pixels, over a quarter, must not be fully transparent.
    for (size_t i = 3; i < icon.size(); i += 4) opaque += icon[i] > 0;
    EXPECT_GT(opaque, 64) << "the icon shows the logo, not a blank square";
}

TEST(IconFiles, PngFilesHaveTheirNamedSizes) {
    // The @2x file is named for 128 points but holds twice as many pixels, hence 256.
    for (auto [name, n] :
         {std::pair{"32x32.png", 32u}, {"128x128.png", 128u}, {"128x128@2x.png", 256u}}) {
        Bytes b = read(kDir / "icons" / name);
        ASSERT_TRUE(is_png(b)) << name;
        EXPECT_EQ(png_size(b), std::pair(n, n)) << name;
    }
}

TEST(IconFiles, TheWindowsIconHoldsFourSizesAt32BitsAndIts16IsTheWindowIcon) {
    Bytes b = read(kDir / "icons" / "icon.ico");
    ASSERT_GE(b.size(), 6u);
    EXPECT_EQ(le(b, 0, 2), 0u);
    EXPECT_EQ(le(b, 2, 2), 1u) << "an icon, not a cursor";
    ASSERT_EQ(le(b, 4, 2), 4u);
    const std::uint32_t sizes[] = {16, 32, 48, 256};
    for (int i = 0; i < 4; ++i) {
        // The directory follows a 6-byte header with 16 bytes per image, so the fourth entry
        // begins at 6 + 48 = 54.
        size_t e = 6 + 16 * i;
        // Width and height have one byte each in the directory, and 256 doesn't fit, so a zero
        // stands for it.
        std::uint32_t n = sizes[i], width = b.at(e) ? b.at(e) : 256,
                      height = b.at(e + 1) ? b.at(e + 1) : 256;
        EXPECT_EQ(width, n);
        EXPECT_EQ(height, n);
        EXPECT_EQ(le(b, e + 6, 2), 32u) << "32-bit colour at " << n;
        std::uint32_t length = le(b, e + 8, 4), offset = le(b, e + 12, 4);
        // Length and offset come from the file itself; this stops the test before the image checks
        // below use them.
        ASSERT_LE(offset + length, b.size()) << n;
        // The largest image is stored as a PNG, so the bitmap checks further down don't apply to
        // it.
        if (n == 256) {
            ASSERT_TRUE(is_png(b, offset));
            EXPECT_EQ(png_size(b, offset), std::pair(256u, 256u));
            continue;
        }
        // A bitmap of twice the height (image and mask), BGRA bottom-up, then the mask.
        EXPECT_EQ(le(b, offset, 4), 40u);
        EXPECT_EQ(le(b, offset + 4, 4), n);
        EXPECT_EQ(le(b, offset + 8, 4), 2 * n);
        EXPECT_EQ(le(b, offset + 14, 2), 32u);
        // Header, 4 bytes per pixel, then a mask of one bit per pixel with rows padded to 32 bits.
        // For 16 that is 40 + 1024 + 64 = 1128; for 48 a mask row takes 8 bytes, giving 40 + 9216
        // + 384 = 9640.
        EXPECT_EQ(length, 40 + n * n * 4 + ((n + 31) / 32) * 4 * n);
        if (n != 16) continue;
        auto icon = window_icon_rgba();
        int differ = 0;
        for (std::uint32_t y = 0; y < 16; ++y)
            for (std::uint32_t x = 0; x < 16; ++x) {
                // Rows run bottom-up in the bitmap and top-down in the window's icon. The top left
                // pixel, x = 0 and y = 0, is thus found in stored row 15, at offset + 40 + 960.
                size_t px = offset + 40 + ((15 - y) * 16 + x) * 4, rgba = (y * 16 + x) * 4;
                // Blue and red trade places between the two layouts, while green and alpha keep
                // theirs. Each differing pixel counts once, however many of its channels differ.
                differ += b[px] != icon[rgba + 2] || b[px + 1] != icon[rgba + 1] ||
                          b[px + 2] != icon[rgba] || b[px + 3] != icon[rgba + 3];
            }
        EXPECT_EQ(differ, 0) << "the 16-pixel image is the window's icon";
    }
}

TEST(IconFiles, TheMacIconIsAContainerOfPngElements) {
    Bytes b = read(kDir / "icons" / "icon.icns");
    ASSERT_GE(b.size(), 8u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "icns");
    EXPECT_EQ(be32(b, 4), b.size());
    std::vector<std::pair<std::string, std::uint32_t>> seen;
    // Each element has a 4-byte type and a 4-byte big-endian length that includes these 8 bytes,
    // so adding the length leads to the next element.
    for (size_t at = 8; at + 8 <= b.size();) {
        std::uint32_t length = be32(b, at + 4);
        // A length of 0 would keep the loop on the same element for ever, so anything shorter than
        // the element's own header ends the test.
        ASSERT_GE(length, 8u);
        ASSERT_LE(at + length, b.size());
        ASSERT_TRUE(is_png(b, at + 8));
        seen.emplace_back(std::string(b.begin() + at, b.begin() + at + 4),
                          png_size(b, at + 8).first);
        at += length;
    }
    // Order counts too: the types must appear in the file from the smallest image to the largest.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::uint32_t>>{
                        {"icp4", 16}, {"icp5", 32}, {"ic07", 128}, {"ic08", 256}, {"ic09", 512}}));
}

// The keys of a desktop entry's one group.
std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST(DesktopEntry, CarriesTheVersionRecordAndLaunchesTheProgramWithItsIcon) {
    auto entry = lines(text(kDir / "com.harlunai.app.desktop"));
    ASSERT_FALSE(entry.empty());
    EXPECT_EQ(entry[0], "[Desktop Entry]");
    // Compares whole lines, so a key with extra spaces or a longer value doesn't pass as a match.
    auto has = [&](const std::string& l) {
        return std::find(entry.begin(), entry.end(), l) != entry.end();
    };
    for (const std::string& l : std::vector<std::string>{
             "Type=Application", "Name=禾伦AI智慧门店", "Comment=禾伦AI智慧门店", "Exec=harlun-pos",
             "Icon=com.harlunai.app", "Terminal=false", "StartupWMClass=harlun-pos",
             "X-AppVersion=" + std::string(kAppVersion)})
        EXPECT_TRUE(has(l)) << l;
}

TEST(AppStream, NamesTheApplicationItsEntryAndThisVersion) {
    std::string m = text(kDir / "com.harlunai.app.metainfo.xml");
    // These are plain substring searches in the XML text. Another attribute order or different
    // spacing inside a tag fails, even where an XML reader would see no difference.
    for (const std::string& part : std::vector<std::string>{
             "<component type=\"desktop-application\">", "<id>com.harlunai.app</id>",
             "<name>禾伦AI智慧门店</name>", "<summary>禾伦AI智慧门店</summary>",
             "<developer_name>harlunai</developer_name>",
             "<launchable type=\"desktop-id\">com.harlunai.app.desktop</launchable>",
             "<release version=\"" + std::string(kAppVersion) + "\" date=\"" +
                 std::string(kAppReleaseDate) + "\"/>"})
        EXPECT_NE(m.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace pos::host
