// webfiles-gen: turns a folder of built web files into a C++ source holding the table of the
// desktop window's built-in files. Every file becomes one brotli stream; every script gets its
// SHA-256 hash source for the security policy; every HTML document gets the hashes of its
// inline scripts and styles, and its "./" references are made root-relative so that a reload
// at a deep client-side path still finds /assets/.
//   webfiles-gen --dist DIR --fallback DIR --out FILE --function NAME
// DIR is used when it holds an index.html, the fallback folder otherwise.
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/base64.hpp"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    if (!in.good() && !in.eof()) throw std::runtime_error("cannot read " + p.string());
    return ss.str();
}

bool ends_with(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string brotli(const std::string& data, bool text) {
    size_t out_size = BrotliEncoderMaxCompressedSize(data.size());
    if (out_size == 0) out_size = data.size() + 1024;
    std::string out(out_size, '\0');
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22,
                               text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, data.size(),
                               reinterpret_cast<const uint8_t*>(data.data()), &out_size,
                               reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("brotli compression failed");
    out.resize(out_size);
    return out;
}

std::string sha256_source(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr))
        throw std::runtime_error("sha256 failed");
    return "'sha256-" + pos::base64_encode(std::string_view(reinterpret_cast<char*>(digest), len)) +
           "'";
}

// "./x" in src and href attributes becomes "/x".
std::string root_relative(std::string html) {
    for (std::string attr : {"src=\"./", "href=\"./", "src='./", "href='./"}) {
        size_t pos = 0;
        while ((pos = html.find(attr, pos)) != std::string::npos) {
            html.erase(pos + attr.size() - 2, 1);  // drop the "."
            pos += attr.size() - 1;
        }
    }
    return html;
}

struct InlineHash {
    bool script;
    std::string source;
};

// Inline <script> elements (those without a src attribute) and <style> elements.
std::vector<InlineHash> inline_hashes(const std::string& html) {
    std::vector<InlineHash> out;
    std::string low = lower(html);
    for (std::string tag : {"script", "style"}) {
        size_t pos = 0;
        while ((pos = low.find("<" + tag, pos)) != std::string::npos) {
            size_t after = pos + 1 + tag.size();
            if (after >= low.size()) break;
            char next = low[after];
            if (next != '>' && !std::isspace(static_cast<unsigned char>(next))) {
                pos = after;
                continue;
            }
            size_t open_end = low.find('>', after);
            if (open_end == std::string::npos) break;
            std::string attrs = low.substr(after, open_end - after);
            size_t close = low.find("</" + tag, open_end);
            if (close == std::string::npos) break;
            bool external = tag == "script" && (attrs.find(" src=") != std::string::npos ||
                                                attrs.find("\tsrc=") != std::string::npos ||
                                                attrs.find("\nsrc=") != std::string::npos);
            if (!external)
                out.push_back({tag == "script",
                               sha256_source(html.substr(open_end + 1, close - open_end - 1))});
            pos = close;
        }
    }
    return out;
}

// Whether a script evaluates strings (the global "eval", called or passed on, or
// "new Function("): the window's policy has no 'unsafe-eval', so such code would fail there.
bool evaluates_strings(const std::string& js) {
    if (js.find("new Function(") != std::string::npos) return true;
    auto ident = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
    };
    for (size_t pos = js.find("eval"); pos != std::string::npos; pos = js.find("eval", pos + 1)) {
        char before = pos ? js[pos - 1] : ' ';
        char after = pos + 4 < js.size() ? js[pos + 4] : ' ';
        if (!ident(before) && before != '.' && before != '\'' && before != '"' && !ident(after))
            return true;
    }
    return false;
}

// The bytes as adjacent string literals of octal escapes (unambiguous, fast to compile).
void write_literal(std::ostream& os, const std::string& bytes) {
    static const char* digits = "01234567";
    std::string line;
    os << "\n    \"";
    size_t col = 0;
    for (unsigned char c : bytes) {
        char esc[4] = {'\\', digits[(c >> 6) & 7], digits[(c >> 3) & 7], digits[c & 7]};
        os.write(esc, 4);
        if (++col == 24) {
            os << "\"\n    \"";
            col = 0;
        }
    }
    os << "\"";
}

std::string cpp_string(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    fs::path dist, fallback, out;
    std::string function = "builtin_web_files";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i];
        if (k == "--dist")
            dist = argv[i + 1];
        else if (k == "--fallback")
            fallback = argv[i + 1];
        else if (k == "--out")
            out = argv[i + 1];
        else if (k == "--function")
            function = argv[i + 1];
        else {
            std::cerr << "webfiles-gen: unknown option " << k << "\n";
            return 2;
        }
    }
    if (out.empty() || fallback.empty()) {
        std::cerr << "usage: webfiles-gen --dist DIR --fallback DIR --out FILE [--function NAME]\n";
        return 2;
    }
    try {
        fs::path root = !dist.empty() && fs::is_regular_file(dist / "index.html") ? dist : fallback;
        struct Entry {
            std::string path;
            std::string packed;
        };
        std::vector<Entry> files;
        std::vector<std::string> script_hashes;
        std::vector<std::pair<std::string, InlineHash>> doc_hashes;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            if (!e.is_regular_file()) continue;
            std::string rel = "/" + fs::relative(e.path(), root).generic_string();
            std::string data = read_file(e.path());
            std::string low = lower(rel);
            if (ends_with(low, ".html")) {
                data = root_relative(std::move(data));
                for (auto& h : inline_hashes(data)) doc_hashes.emplace_back(rel, h);
            }
            if (ends_with(low, ".js") || ends_with(low, ".mjs")) {
                script_hashes.push_back(sha256_source(data));
                if (evaluates_strings(data))
                    std::cerr << "webfiles-gen: warning: " << rel
                              << " evaluates strings, which the window's policy refuses\n";
            }
            bool text = ends_with(low, ".html") || ends_with(low, ".js") ||
                        ends_with(low, ".css") || ends_with(low, ".json") ||
                        ends_with(low, ".svg") || ends_with(low, ".mjs");
            files.push_back({rel, brotli(data, text)});
        }
        std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.path < b.path; });
        std::sort(script_hashes.begin(), script_hashes.end());

        std::ostringstream os;
        os << "// Generated by webfiles-gen from "
           << (root == dist ? "the web build" : "the fallback page")
           << ": do not edit.\n#include \"host/web_files.hpp\"\n\nnamespace {\n\n";
        for (size_t i = 0; i < files.size(); ++i) {
            os << "constexpr char kFile" << i << "[] =";
            write_literal(os, files[i].packed);
            os << ";\n\n";
        }
        os << "constexpr pos::host::WebFile kFiles[] = {\n";
        for (size_t i = 0; i < files.size(); ++i)
            os << "    {" << cpp_string(files[i].path) << ", {kFile" << i << ", sizeof kFile" << i
               << " - 1}},\n";
        os << "};\n\nconstexpr std::string_view kScriptHashes[] = {\n";
        for (auto& h : script_hashes) os << "    " << cpp_string(h) << ",\n";
        if (script_hashes.empty()) os << "    \"\",\n";
        os << "};\n\nconstexpr pos::host::DocumentHash kDocumentHashes[] = {\n";
        for (auto& [doc, h] : doc_hashes)
            os << "    {" << cpp_string(doc)
               << ", pos::host::HashKind::" << (h.script ? "script" : "style") << ", "
               << cpp_string(h.source) << "},\n";
        if (doc_hashes.empty()) os << "    {\"\", pos::host::HashKind::style, \"\"},\n";
        os << "};\n\n}  // namespace\n\n";
        if (auto sep = function.rfind("::"); sep != std::string::npos)
            os << "namespace " << function.substr(0, sep) << " {\nconst pos::host::WebFileTable& "
               << function.substr(sep + 2) << "();\n}\n\n";
        os << "const pos::host::WebFileTable& " << function << "() {\n"
           << "    static const pos::host::WebFileTable table{\n"
           << "        kFiles, std::span(kScriptHashes, " << script_hashes.size() << "),\n"
           << "        std::span(kDocumentHashes, " << doc_hashes.size() << ")};\n"
           << "    return table;\n}\n";

        if (out.has_parent_path()) fs::create_directories(out.parent_path());
        std::ofstream o(out, std::ios::binary | std::ios::trunc);
        o << os.str();
        if (!o) throw std::runtime_error("cannot write " + out.string());
    } catch (const std::exception& e) {
        std::cerr << "webfiles-gen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
