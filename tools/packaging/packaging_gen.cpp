// packaging-gen: everything the program presents itself with, made at build time from one source
// image and the program's identity, so that no icon or metadata file is kept by hand:
//   - the icon files of the host configuration: icons/32x32.png, icons/128x128.png,
//     icons/128x128@2x.png, icons/icon.icns and icons/icon.ico (16, 32, 48 and 256 pixels at
//     32-bit colour);
//   - the window's 16 x 16 icon, as a C++ table (RGBA, row by row) and as the same raw bytes
//     (window_icon.rgba) for the tests to compare against;
//   - the desktop entry and the AppStream metadata, named by the identifier, carrying the
//     version record's name, description and version.
//   packaging-gen --source PNG --out DIR --table FILE
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/identity.hpp"
#include "host/window_icon.hpp"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

struct PixbufFree {
    void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufFree>;

Pixbuf load(const fs::path& source) {
    GError* error = nullptr;
    GdkPixbuf* raw = gdk_pixbuf_new_from_file(source.c_str(), &error);
    if (!raw) {
        std::string why = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        throw std::runtime_error("cannot read " + source.string() + ": " + why);
    }
    // Every size is made from straight RGBA, with an alpha channel even when the source has none.
    Pixbuf rgba(gdk_pixbuf_add_alpha(raw, FALSE, 0, 0, 0));
    g_object_unref(raw);
    if (!rgba) throw std::runtime_error("cannot convert " + source.string() + " to RGBA");
    return rgba;
}

// The source scaled to n x n; the area-averaging filter keeps small sizes smooth.
Pixbuf scaled(GdkPixbuf* source, int n) {
    Pixbuf p(gdk_pixbuf_scale_simple(source, n, n, GDK_INTERP_HYPER));
    if (!p) throw std::runtime_error("cannot scale to " + std::to_string(n));
    return p;
}

// The pixels as RGBA, row by row, without the pixbuf's row padding.
Bytes rgba_of(GdkPixbuf* p) {
    int w = gdk_pixbuf_get_width(p), h = gdk_pixbuf_get_height(p);
    int stride = gdk_pixbuf_get_rowstride(p);
    const guchar* data = gdk_pixbuf_read_pixels(p);
    Bytes out;
    out.reserve(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) out.insert(out.end(), data + y * stride, data + y * stride + w * 4);
    return out;
}

Bytes png_of(GdkPixbuf* p) {
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    if (!gdk_pixbuf_save_to_buffer(p, &buffer, &size, "png", &error, nullptr)) {
        std::string why = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        throw std::runtime_error("cannot encode PNG: " + why);
    }
    Bytes out(buffer, buffer + size);
    g_free(buffer);
    return out;
}

void put_le(Bytes& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_be32(Bytes& b, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A 32-bit icon image as Windows keeps the small sizes: a bitmap header of twice the height,
// BGRA rows bottom-up, then the (unused, all clear) 1-bit mask with rows padded to 32 bits.
Bytes dib_of(GdkPixbuf* p) {
    int n = gdk_pixbuf_get_width(p);
    Bytes rgba = rgba_of(p);
    int mask_row = ((n + 31) / 32) * 4;
    Bytes b;
    put_le(b, 40, 4);
    put_le(b, static_cast<std::uint32_t>(n), 4);
    put_le(b, static_cast<std::uint32_t>(2 * n), 4);
    put_le(b, 1, 2);   // planes
    put_le(b, 32, 2);  // bits per pixel
    put_le(b, 0, 4);   // no compression
    put_le(b, static_cast<std::uint32_t>(n * n * 4 + mask_row * n), 4);
    for (int i = 0; i < 4; ++i) put_le(b, 0, 4);  // resolution and palette: none
    for (int y = n - 1; y >= 0; --y)
        for (int x = 0; x < n; ++x) {
            const std::uint8_t* px = &rgba[(static_cast<size_t>(y) * n + x) * 4];
            b.insert(b.end(), {px[2], px[1], px[0], px[3]});
        }
    b.insert(b.end(), static_cast<size_t>(mask_row) * n, 0);
    return b;
}

// The Windows icon: 16, 32 and 48 as bitmaps, 256 as PNG (as Windows itself stores that size).
Bytes ico_of(GdkPixbuf* source) {
    const int sizes[] = {16, 32, 48, 256};
    std::vector<Bytes> images;
    for (int n : sizes) {
        Pixbuf p = scaled(source, n);
        images.push_back(n == 256 ? png_of(p.get()) : dib_of(p.get()));
    }
    Bytes b;
    put_le(b, 0, 2);
    put_le(b, 1, 2);  // an icon
    put_le(b, static_cast<std::uint32_t>(images.size()), 2);
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        int n = sizes[i];
        b.push_back(static_cast<std::uint8_t>(n == 256 ? 0 : n));
        b.push_back(static_cast<std::uint8_t>(n == 256 ? 0 : n));
        b.push_back(0);  // no palette
        b.push_back(0);
        put_le(b, 1, 2);  // planes
        put_le(b, 32, 2);
        put_le(b, static_cast<std::uint32_t>(images[i].size()), 4);
        put_le(b, offset, 4);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& image : images) b.insert(b.end(), image.begin(), image.end());
    return b;
}

// The macOS icon: PNG elements from 16 to 512 pixels.
Bytes icns_of(GdkPixbuf* source) {
    const std::pair<const char*, int> elements[] = {
        {"icp4", 16}, {"icp5", 32}, {"ic07", 128}, {"ic08", 256}, {"ic09", 512}};
    Bytes body;
    for (auto [type, n] : elements) {
        Bytes png = png_of(scaled(source, n).get());
        body.insert(body.end(), type, type + 4);
        put_be32(body, static_cast<std::uint32_t>(png.size() + 8));
        body.insert(body.end(), png.begin(), png.end());
    }
    Bytes b = {'i', 'c', 'n', 's'};
    put_be32(b, static_cast<std::uint32_t>(body.size() + 8));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

std::string xml_text(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// Where menus and software centres file the program.
const std::string_view kCategories[] = {"Office", "Finance"};

std::string desktop_entry() {
    namespace id = pos::host;
    std::string s = "[Desktop Entry]\n";
    s += "Type=Application\n";
    s += "Name=" + std::string(id::kProductName) + "\n";
    s += "Comment=" + std::string(id::kFileDescription) + "\n";
    s += "Exec=" + std::string(id::kExecutableName) + "\n";
    s += "Icon=" + std::string(id::kIdentifier) + "\n";
    s += "Terminal=false\n";
    s += "Categories=";
    for (auto c : kCategories) s += std::string(c) + ";";
    s += "\n";
    s += "StartupNotify=true\n";
    s += "StartupWMClass=" + std::string(id::kExecutableName) + "\n";
    s += "X-AppVersion=" + std::string(id::kVersion) + "\n";
    return s;
}

std::string metainfo() {
    namespace id = pos::host;
    std::string name = xml_text(id::kProductName), description = xml_text(id::kFileDescription);
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    s += "<component type=\"desktop-application\">\n";
    s += "  <id>" + std::string(id::kIdentifier) + "</id>\n";
    s += "  <metadata_license>CC0-1.0</metadata_license>\n";
    s += "  <project_license>LicenseRef-proprietary</project_license>\n";
    s += "  <name>" + name + "</name>\n";
    s += "  <summary>" + description + "</summary>\n";
    s += "  <description>\n    <p>" + description + "</p>\n  </description>\n";
    s += "  <developer_name>" + xml_text(id::kCompanyName) + "</developer_name>\n";
    s += "  <launchable type=\"desktop-id\">" + std::string(id::kIdentifier) +
         ".desktop</launchable>\n";
    s += "  <icon type=\"stock\">" + std::string(id::kIdentifier) + "</icon>\n";
    s += "  <categories>\n";
    for (auto c : kCategories) s += "    <category>" + std::string(c) + "</category>\n";
    s += "  </categories>\n";
    s += "  <content_rating type=\"oars-1.1\"/>\n";
    s += "  <releases>\n    <release version=\"" + std::string(id::kVersion) + "\" date=\"" +
         std::string(id::kReleaseDate) + "\"/>\n  </releases>\n";
    s += "</component>\n";
    return s;
}

std::string table_source(const Bytes& rgba, int n) {
    std::string s =
        "// Generated by packaging-gen from the program's source image: do not edit.\n"
        "#include \"host/window_icon.hpp\"\n\n"
        "namespace pos::host {\n\n"
        "namespace {\n"
        "constexpr std::uint8_t kPixels[" +
        std::to_string(rgba.size()) + "] = {";
    for (size_t i = 0; i < rgba.size(); ++i) {
        if (i % 16 == 0) s += "\n    ";
        s += std::to_string(rgba[i]) + ",";
    }
    s += "\n};\n}  // namespace\n\n";
    s += "static_assert(sizeof kPixels == " + std::to_string(n) + " * " + std::to_string(n) +
         " * 4);\n\n";
    s += "std::span<const std::uint8_t> window_icon_rgba() { return kPixels; }\n\n";
    s += "}  // namespace pos::host\n";
    return s;
}

template <class Text>
void write(const fs::path& p, const Text& content) {
    fs::create_directories(p.parent_path());
    // Written only when it changes, so that a rebuild leaves the generated files' dependants be.
    std::string bytes(content.begin(), content.end());
    {
        std::ifstream in(p, std::ios::binary);
        std::string old((std::istreambuf_iterator<char>(in)), {});
        if (in && old == bytes) return;
    }
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

}  // namespace

int main(int argc, char** argv) {
    fs::path source, out, table;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i];
        if (k == "--source")
            source = argv[i + 1];
        else if (k == "--out")
            out = argv[i + 1];
        else if (k == "--table")
            table = argv[i + 1];
        else {
            std::cerr << "packaging-gen: unknown option " << k << "\n";
            return 2;
        }
    }
    if (source.empty() || out.empty() || table.empty()) {
        std::cerr << "usage: packaging-gen --source PNG --out DIR --table FILE\n";
        return 2;
    }
    try {
        Pixbuf src = load(source);
        const fs::path icons = out / "icons";
        write(icons / "32x32.png", png_of(scaled(src.get(), 32).get()));
        write(icons / "128x128.png", png_of(scaled(src.get(), 128).get()));
        write(icons / "128x128@2x.png", png_of(scaled(src.get(), 256).get()));
        write(icons / "icon.icns", icns_of(src.get()));
        write(icons / "icon.ico", ico_of(src.get()));
        constexpr int n = pos::host::kWindowIconSize;
        Bytes window = rgba_of(scaled(src.get(), n).get());
        write(out / "window_icon.rgba", window);
        write(table, table_source(window, n));
        std::string id(pos::host::kIdentifier);
        write(out / (id + ".desktop"), desktop_entry());
        write(out / (id + ".metainfo.xml"), metainfo());
    } catch (const std::exception& e) {
        std::cerr << "packaging-gen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
