/*
 * Replaces an installed program with a downloaded one once it has exited, then starts the result.
 * run_update drives the steps: read and delete the instruction, wait for the exit, download, check
 * the hash, back up and swap, restart. The order carries the guarantees: the hash is checked
 * before the installed file is touched, and an existing program is backed up before the swap so
 * that a later failure can put it back. The steps report errors as text, which run_update turns
 * into log lines, a state record and the exit code.
 */
#include "updater.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "core/clock.hpp"
#include "core/text.hpp"
#include "net/http_client.hpp"
#include "platform/config.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "platform/sha256.hpp"
#include "platform/update_files.hpp"

namespace pos::updater {
namespace fs = std::filesystem;
using platform::path_text;

namespace {

const auto errno_text = platform::system_error_text;

// The download is created with mode 0600, so the new program could not be started without this. An
// error is dropped here and shows only when the program is started.
void set_executable(const fs::path& p) {
    std::error_code ec;
    fs::permissions(p, fs::perms(0755), fs::perm_options::replace, ec);
}

// Copies `from` to a fresh file beside `to` and renames it over `to`, so `to` is always a
// whole file (the copy's road when a plain rename cannot cross file systems).
Status copy_into_place(const fs::path& from, const fs::path& to) {
    fs::path tmp = to;
    // For process 4321, /opt/tool is copied to /opt/tool.new-4321. Staying in the same folder
    // keeps the final rename within one file system.
    tmp += ".new-" + std::to_string(::getpid());
    std::error_code ec;
    // copy_file without options refuses an existing target, so a leftover with the same name has
    // to go first.
    fs::remove(tmp, ec);
    fs::copy_file(from, tmp, ec);
    if (ec) {
        // A second error code, because a successful remove would clear the message still needed in
        // ec.
        std::error_code ignored;
        fs::remove(tmp, ignored);
        return fail(ec.message());
    }
    // Done before the rename, so the program never appears under its final name without its mode
    // set.
    set_executable(tmp);
    fs::rename(tmp, to, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        return fail(ec.message());
    }
    return ok();
}

// What the reporting and closing steps of one update share. data_dir must be filled in before log
// or state is called, since both write there.
struct Run {
    platform::UpdateInstruction in;
    fs::path data_dir;
    fs::path temp_dir;

    // The file is opened and closed for each line, so earlier lines survive if the updater dies. A
    // log that cannot be opened is ignored and does not stop the update.
    void log(const std::string& message) const {
        std::string line = "[" + now_local().format("%H:%M:%S") + "] " + message;
        std::fprintf(stderr, "%s\n", line.c_str());
        std::error_code ec;
        fs::create_directories(data_dir, ec);
        if (FILE* f = std::fopen((data_dir / platform::kUpdateLogFile).c_str(), "a")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    }
    // A failed write is dropped on purpose: the update goes on without its record.
    void state(const char* status, const std::string& error = "") const {
        (void)platform::write_update_state(data_dir, {status, in.target_version, error});
    }
    // Pass nullopt once the download has been moved into place and nothing of it is left to
    // delete.
    void cleanup(const std::optional<fs::path>& downloaded) const {
        std::error_code ec;
        if (downloaded) fs::remove(*downloaded, ec);
        // The file goes before its folder, because fs::remove deletes a directory only when it is
        // empty.
        fs::remove(temp_dir / platform::kUpdaterCopyFile, ec);
        // The private folder the hand-over made; removed only once it is empty.
        fs::remove(temp_dir, ec);
    }
    // The result tells only what spawn_detached reported; the pause afterwards does not look at
    // the new process.
    Status restart() const {
        auto r = platform::spawn_detached(fs::path(in.app_exe_path));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return r;
    }
    // A failure after the download began: recorded, cleaned up, the program started again.
    int failed(const std::string& log_line, const std::string& error,
               const std::optional<fs::path>& downloaded) const {
        log(log_line);
        // Recorded before the restart, so the reason is already on disk when the program comes up.
        state("failed", error);
        cleanup(downloaded);
        (void)restart();
        return 1;
    }
};

}  // namespace

// Works byte by byte, so a character of several UTF-8 bytes yields several underscores: "1.2/é"
// becomes "1.2___", one for the slash and two for the letter. Callers place the result inside a
// longer file name.
std::string safe_file_part(std::string_view text) {
    std::string out;
    for (char c : text) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.';
        out += keep ? c : '_';
    }
    return out;
}

// The stem becomes part of the backup's name, so a path without a usable one gets a fixed name
// instead. "/opt/tool.bin" gives "tool".
std::string program_stem(const fs::path& exe) {
    if (!exe.has_filename()) return "harlun-ai";
    std::string stem = exe.stem().string();
    if (stem.empty() || !valid_utf8(stem)) return "harlun-ai";
    return stem;
}

// A pid of 0 means the process number is unknown, here and in is_app_running.
std::string process_label(std::uint32_t pid, const std::string& file_name) {
    if (pid == 0) return file_name;
    return "pid " + std::to_string(pid) + " (" + file_name + ")";
}

bool is_app_running(std::uint32_t pid, const std::string& file_name) {
    if (pid != 0) return platform::is_process_running(pid);
    // No pid and no name: nothing can show the program has gone, so the wait runs out.
    if (file_name.empty()) return true;
    return platform::is_program_running(file_name);
}

// Checks before sleeping, so a program already gone costs no delay. The limit is tested only
// between sleeps and can be overrun by about one interval: with a limit of 1000 ms and an interval
// of 400 ms, the checks fall near 0, 400, 800 and 1200 ms, and the last one gives up. The steady
// clock keeps changes of the system time out of this.
bool wait_for_app_exit(std::uint32_t pid, const std::string& file_name,
                       std::chrono::milliseconds limit, std::chrono::milliseconds interval) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (!is_app_running(pid, file_name)) return true;
        if (std::chrono::steady_clock::now() - start > limit) return false;
        std::this_thread::sleep_for(interval);
    }
}

// The first literal is split because a hex escape takes every hex digit that follows, and the "E"
// of "ELF" is one. A head shorter than the marker gives false.
bool looks_like_program(std::string_view head) {
    return head.starts_with(
               "\x7f"
               "ELF") ||
           head.starts_with("#!");
}

// Returns the hex SHA-256 of the bytes written to target, computed while they arrive, so the file
// is not read again. The callbacks cannot return text; they leave their reason in the optional
// strings and stop the transfer with false.
Result<std::string> download_update(const std::string& url, const fs::path& target,
                                    std::uint64_t max_bytes,
                                    std::optional<std::uint64_t> announced_size) {
    if (trim_unicode(url).empty()) return fail("download_url is empty");
    // Only the scheme test uses the lowered copy; the request keeps the address as given, since
    // paths can be case-sensitive.
    std::string lower = ascii_lower(url);
    if (!lower.starts_with("https://") && !lower.starts_with("http://"))
        return fail("download_url must be http or https");
    // Plain http can be changed on the way; only a loopback test server may use it.
    if (!config::acceptable_maker_service_url(url))
        return fail("download_url must be https (plain http only to a loopback host)");
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail("Create download directory failed: " + ec.message());
    auto client = net::make_client(
        net::ClientSettings{std::chrono::seconds(600), std::chrono::seconds(30), 10, {}});
    if (!client) return fail("Create HTTP client failed: " + client.error());

    int fd = -1;
    std::optional<std::string> create_error, write_error, oversize_error;
    // Past an announced size below the cap, the offer is wrong about its file: said in the
    // words the user reads at the next start.
    bool announced_first = announced_size && *announced_size < max_bytes;
    // With a cap of 100, an announced 40 sets the limit to 40, while an announced 100 or 200
    // leaves it at 100 and counts as passing the cap. Exactly limit bytes are still accepted.
    std::uint64_t limit = announced_first ? *announced_size : max_bytes;
    platform::Sha256 digest;
    std::uint64_t received = 0;
    std::string head;
    net::Request request = net::get(url);
    request.on_head = [&](long status) {
        // Refused before the file is created, so an error page never reaches the disk and fd stays
        // -1.
        if (status < 200 || status > 299) return false;
        // A file of our own: an earlier one (or a link planted there) is removed first and
        // the new one is created exclusively, so the hashed bytes are the installed bytes.
        std::error_code ignored;
        fs::remove(target, ignored);
        fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            create_error = errno_text(errno);
            return false;
        }
        return true;
    };
    request.on_body = [&](std::string_view chunk) {
        if (fd < 0) return false;
        // Counted before writing, so the chunk that crosses the limit is not stored even in part.
        received += chunk.size();
        if (received > limit) {
            if (announced_first)
                oversize_error =
                    "更新文件超过更新信息所述的大小（" + std::to_string(limit) + " 字节）";
            else
                write_error = "the download exceeds " + std::to_string(max_bytes) + " bytes";
            return false;
        }
        // Gathers the first four bytes even when they are split: chunks of 3 and 5 bytes
        // contribute 3 and then 1.
        if (head.size() < 4) head += chunk.substr(0, 4 - head.size());
        digest.update(chunk);
        std::size_t done = 0;
        // write may take only part of the chunk, or be interrupted by a signal before taking any,
        // so it repeats until the whole chunk is stored.
        while (done < chunk.size()) {
            ssize_t n = ::write(fd, chunk.data() + done, chunk.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                write_error = errno_text(errno);
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    };
    net::Exchange e = client->exchange(request);
    // Closing can report a delayed write error, so its result counts. fd keeps its number
    // afterwards, and refused uses it only as the sign that a file was created.
    bool closed_ok = fd < 0 || ::close(fd) == 0;
    // A refused download leaves no part of itself behind.
    auto refused = [&](const std::string& text) -> Result<std::string> {
        if (fd >= 0) fs::remove(target, ec);
        return fail(text);
    };
    // The callbacks' own reasons come first, because stopping the transfer may also show up as a
    // general failure of the exchange. No file was created in this first case, so there is nothing
    // to remove.
    if (create_error) return fail("Create download file failed: " + *create_error);
    if (oversize_error) return refused(*oversize_error);
    if (write_error) return refused("Write download file failed: " + *write_error);
    if (!e.response) return refused("HTTP request failed: " + e.failure->message);
    if (!e.response->success())
        return refused("HTTP download returned " + net::status_text(e.response->status));
    // A good status can still be followed by a transfer that breaks off midway, so the failure is
    // checked even after success.
    if (e.failure) return refused("Write download file failed: " + e.failure->message);
    if (!closed_ok) return refused("Write download file failed: " + errno_text(errno));
    auto size = fs::file_size(target, ec);
    if (ec) return fail("Read download metadata failed: " + ec.message());
    if (size == 0) return refused("Downloaded file is empty");
    if (!looks_like_program(head)) return refused("Downloaded file is not a program");
    return digest.hex();
}

// The prefix is optional and letter case is ignored on the expected side: "SHA256:AB12" and " ab12
// " both become "sha256:ab12". computed_hex is compared as it stands and so must be lowercase.
Status verify_hash(const std::string& computed_hex, const std::string& expected_hash) {
    std::string expected = ascii_lower(trim_unicode(expected_hash));
    if (!expected.starts_with("sha256:")) expected = "sha256:" + expected;
    std::string got = "sha256:" + computed_hex;
    if (expected != got) return fail("Hash mismatch. Expected: " + expected + ", Got: " + got);
    return ok();
}

// Call only after verify_hash has passed, as nothing here looks at the contents. On success the
// file at downloaded has been moved away, or copied and then deleted.
Status replace_app_exe(const fs::path& app_exe, const fs::path& downloaded,
                       const fs::path& backup) {
    std::error_code ec;
    if (!fs::exists(downloaded, ec))
        return fail("New exe does not exist: " + path_text(downloaded));
    auto size = fs::file_size(downloaded, ec);
    if (ec) return fail("Read new exe metadata failed: " + ec.message());
    if (size == 0) return fail("New exe is empty");
    fs::create_directories(backup.parent_path(), ec);
    if (ec) return fail("Create backup directory failed: " + ec.message());
    // With no program installed there is nothing to back up, and the new one is simply put in
    // place.
    if (fs::exists(app_exe, ec)) {
        fs::remove(backup, ec);
        fs::copy_file(app_exe, backup, fs::copy_options::overwrite_existing, ec);
        if (ec) return fail("Backup current app exe failed: " + ec.message());
    }
    // The installed file is never removed first: one rename puts the new one in its place.
    set_executable(downloaded);
    fs::rename(downloaded, app_exe, ec);
    if (ec) {
        // Kept because ec is reused and the rename's reason belongs in the message if the copy
        // fails too.
        std::string rename_error = ec.message();
        if (auto r = copy_into_place(downloaded, app_exe); !r)
            return fail("Move new exe failed. Rename: " + rename_error + "; Copy: " + r.error());
        fs::remove(downloaded, ec);
    }
    // Looks at the file under its final name; if it is unreadable or empty, the backup is put back
    // before the error is returned.
    auto installed = fs::file_size(app_exe, ec);
    if (ec) {
        std::string text = ec.message();
        (void)restore_app_exe(app_exe, backup);
        return fail("Read installed app metadata failed: " + text);
    }
    if (installed == 0) {
        (void)restore_app_exe(app_exe, backup);
        return fail("Installed app exe is empty");
    }
    return ok();
}

// Copies the backup instead of moving it, so it remains available after a restore.
Status restore_app_exe(const fs::path& app_exe, const fs::path& backup) {
    std::error_code ec;
    if (!fs::exists(backup, ec)) return fail("App backup does not exist");
    if (auto r = copy_into_place(backup, app_exe); !r)
        return fail("Restore app exe from backup failed: " + r.error());
    return ok();
}

// Returns 0 only when the new program was started, otherwise 1. Failures before the download leave
// the installed program alone and start nothing; later ones try to start a program again.
int run_update(const fs::path& temp_dir) {
    fs::path file = temp_dir / platform::kInstructionFile;
    std::ifstream f(file, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "[update] Failed to read instruction file: %s\n",
                     errno_text(errno).c_str());
        return 1;
    }
    std::ostringstream text;
    text << f.rdbuf();
    f.close();
    std::error_code ec;
    fs::remove(file, ec);  // used at most once
    auto parsed = platform::parse_update_instruction(text.str());
    if (!parsed) {
        // Nothing is written: the data directory's "installing" reports the update as
        // unfinished at the next start.
        std::fprintf(stderr, "[update] Failed to parse instruction: %s\n", parsed.error().c_str());
        return 1;
    }
    Run run{std::move(*parsed), {}, temp_dir};
    // Refers to the instruction inside run, since parsed has been moved from.
    const auto& in = run.in;
    run.data_dir = fs::path(in.app_data_dir);
    fs::path app_exe(in.app_exe_path);
    std::string file_name = path_text(app_exe.filename());
    std::string label = process_label(in.app_pid, file_name);

    run.log("Update started: v" + in.previous_version + " -> v" + in.target_version);
    run.log("Waiting for " + label + " to exit...");
    // No restart after a timeout: the old program may still be running, and its file has not been
    // touched.
    if (!wait_for_app_exit(in.app_pid, file_name)) {
        run.log("Timeout waiting for " + label + " to exit");
        run.state("failed", "Timed out waiting for app to exit");
        return 1;
    }
    run.log(label + " has exited");
    // The database backup is only noted in the log; its absence does not stop the update.
    if (fs::exists(in.backup_path, ec))
        run.log("Pre-update database backup found: " + in.backup_path);
    else
        run.log("WARNING: Pre-update database backup not found at " + in.backup_path);
    // Written before the download, so an updater that dies midway leaves "installing" behind
    // instead of a final state.
    run.state("installing");

    fs::path downloaded =
        run.data_dir / ("harlunai-update-" + safe_file_part(in.target_version) + ".exe");
    auto digest = download_update(in.download_url, downloaded, kMaxUpdateBytes, in.expected_size);
    if (!digest)
        return run.failed("Download failed: " + digest.error(),
                          "Download failed: " + digest.error(), downloaded);
    if (auto r = verify_hash(*digest, in.expected_hash); !r)
        return run.failed("Hash verification failed: " + r.error(), r.error(), downloaded);

    // For /opt/tool at version 1.4.0 this is tool-pre-1.4.0.exe.bak in the data folder, so each
    // previous version has its own backup.
    fs::path backup = run.data_dir / (program_stem(app_exe) + "-pre-" +
                                      safe_file_part(in.previous_version) + ".exe.bak");
    run.log("Replacing app exe: " + in.app_exe_path + " <- " + path_text(downloaded));
    if (auto r = replace_app_exe(app_exe, downloaded, backup); !r)
        return run.failed("Replace failed: " + r.error(), "Replace failed: " + r.error(),
                          downloaded);
    // Handled without Run::failed, which restarts but restores nothing: here the backup has to go
    // back before the start.
    if (!fs::exists(app_exe, ec)) {
        std::string text = "Installed app exe was not found after replacement";
        run.log(text);
        run.state("failed", text);
        (void)restore_app_exe(app_exe, backup);
        (void)run.restart();
        return 1;
    }

    run.log("Update completed successfully: v" + in.previous_version + " -> v" + in.target_version);
    // Recorded before the restart so the new program can find it; if the start fails, "failed"
    // replaces it below.
    run.state("completed");
    run.cleanup(std::nullopt);
    if (auto r = run.restart(); !r) {
        // The new program cannot run: the previous one goes back and is started instead.
        std::string text = "Start new app exe failed: " + r.error();
        (void)restore_app_exe(app_exe, backup);
        run.log(text);
        run.state("failed", text);
        (void)run.restart();
        return 1;
    }
    return 0;
}

}  // namespace pos::updater
