// Compact JSON written straight into one text, byte for byte as nlohmann's dump() writes the
// same value: a reply of many rows can go out without a tree of nodes built first and freed
// after. Keys are written in the order the caller gives them; a caller that answers for a
// `Json` value (sorted keys) writes them sorted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace pos {

class JsonWriter {
  public:
    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view k);
    // A key of the program's own that needs no escaping (letters, digits, '_'), copied as it
    // stands: a reply of many rows writes the same few keys again and again.
    void plain_key(std::string_view k);
    // Such a key written out beforehand with its quotes and colon ("\"name\":"), as plain_key
    // writes it: a shape's columns make theirs once.
    void written_key(std::string_view quoted);

    void string(std::string_view s);  // invalid UTF-8 fails the whole text
    // The same, but a text that is not UTF-8 writes nothing and answers false, the rest of the
    // text unharmed: a reader that passes bytes unchecked (Row::text_at without its check) has them
    // checked here, once, and drops what it was writing.
    bool checked_string(std::string_view s);
    void null();
    void boolean(bool v);
    void integer(std::int64_t v);
    void number(double v);  // as nlohmann writes a float: NaN and infinities as null
    void value(const Json& v);
    void value(const OJson& v);

    // A place to go back to, so that a row found unreadable halfway leaves nothing behind (a
    // fault already met stays).
    struct Mark {
        std::size_t size;
        std::size_t depth;
        bool first;
        bool after_key;
    };
    Mark mark() const;
    void rewind(const Mark& m);

    void reserve(std::size_t n) { out_.reserve(n); }
    bool failed() const { return failed_; }
    // The text, or the first fault met while writing it.
    Result<std::string> take() &&;

  private:
    void separate();  // the comma before a member or element that is not the first
    void open(char bracket);
    void close(char bracket);
    // False (nothing written) for bytes that are not UTF-8; `fails` then fails the text.
    bool write_string(std::string_view s, bool fails = true);
    template <class J>
    void write(const J& v);

    std::string out_;
    std::size_t depth_ = 0;  // levels open
    bool first_ = true;      // nothing written yet at this level
    bool after_key_ = false;
    bool failed_ = false;
    std::string fault_;
};

}  // namespace pos
