/*
 * Converts the update state and the update instruction to JSON text, writes the state to its
 * folder, and decodes an instruction back into its struct. Writing sets the keys by hand, while
 * reading goes by the field list in the struct, so a renamed member has to change in both.
 */
#include "platform/update_files.hpp"

#include "core/json.hpp"
#include "core/text.hpp"
#include "platform/files.hpp"

namespace pos::platform {
namespace fs = std::filesystem;

std::string update_state_text(const UpdateState& s) {
    OJson j;
    j["error"] = s.error;
    j["status"] = s.status;
    j["target_version"] = s.target_version;
    // With the replace handler, invalid UTF-8 turns into U+FFFD; the default handler would throw.
    return j.dump(-1, ' ', false, OJson::error_handler_t::replace);
}

Status write_update_state(const fs::path& dir, const UpdateState& s) {
    std::error_code ec;
    // ec is not examined: the result comes from the write below. An empty dir means the current
    // folder.
    if (!dir.empty()) fs::create_directories(dir, ec);
    return write_whole_file((dir.empty() ? fs::path(".") : dir) / kUpdateStateFile,
                            update_state_text(s));
}

std::string update_instruction_text(const UpdateInstruction& i) {
    OJson j;
    j["app_data_dir"] = i.app_data_dir;
    j["app_exe_path"] = i.app_exe_path;
    j["app_pid"] = i.app_pid;
    j["backup_path"] = i.backup_path;
    j["download_url"] = i.download_url;
    j["expected_hash"] = i.expected_hash;
    // Tests for presence, not for zero: a size of 0 is still written.
    if (i.expected_size) j["expected_size"] = *i.expected_size;
    j["previous_version"] = i.previous_version;
    j["target_version"] = i.target_version;
    return j.dump(-1, ' ', false, OJson::error_handler_t::replace);
}

Result<UpdateInstruction> parse_update_instruction(std::string_view text) {
    auto parsed = POS_TRY(parse_json(text));
    if (!parsed.is_object()) return fail(decode::invalid_type(parsed, "struct UpdateInstruction"));
    return decode::decode<UpdateInstruction>(parsed);
}

std::string path_text(const fs::path& p) {
    return replace_invalid_utf8(p.native());
}

}  // namespace pos::platform
