// Checks on text that a program prints about untrusted files: JSON that any
// parser accepts (RFC 8259, UTF-8), and plain text free of control
// characters, so that bytes from a file cannot reach a terminal as escape
// sequences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vornfilm::fuzz {

// Length of the UTF-8 sequence at text[i], or 0 when it is not one.
inline size_t Utf8Length(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    if (lead < 0x80) return 1;
    size_t length = 0;
    uint32_t point = 0;
    // C0 and C1 are left out because they could only start overlong forms, and leads above F4
    // because they would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, point = lead & 0x1Fu;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, point = lead & 0x0Fu;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, point = lead & 0x07u;
    else
        return 0;
    // A sequence cut off by the end of the text is refused before its bytes are read.
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
        point = (point << 6) | (byte(i + k) & 0x3Fu);
    }
    // Refuses overlong forms, surrogates and points past the Unicode range. E0 80 80 decodes to 0,
    // below 0x800, and ED A0 80 to 0xD800.
    if ((length == 3 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
        (length == 4 && (point < 0x10000 || point > 0x10FFFF)))
        return 0;
    return length;
}

// Recursive descent over the text with at_ as the only state. Each parsing method expects at_ on
// its first character and leaves it just past its last. After a failure at_ may stand anywhere, so
// false must be passed straight up. One object checks one text once.
class JsonChecker {
  public:
    explicit JsonChecker(std::string_view text) : text_(text) {}

    bool Valid() {
        Space();
        if (!Value(0)) return false;
        Space();
        // Anything left after the one top-level value makes the text invalid.
        return at_ == text_.size();
    }

  private:
    std::string_view text_;
    size_t at_ = 0;

    bool More() const { return at_ < text_.size(); }
    // Returns NUL at the end, which matches no token, so callers can compare without testing for
    // the end first. A real NUL byte fails in the same way.
    char Peek() const { return More() ? text_[at_] : '\0'; }
    void Space() {
        while (More() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
            ++at_;
    }
    bool Literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }
    static bool Digit(char c) { return c >= '0' && c <= '9'; }
    static bool Hex(char c) { return Digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

    bool Value(int depth) {
        // Bounds the recursion, and so the stack. The outermost value has depth 0, so 65 nested
        // arrays are accepted and a value inside the innermost is not.
        if (depth > 64) return false;
        switch (Peek()) {
        case '{':
            return Object(depth);
        case '[':
            return Array(depth);
        case '"':
            return String();
        case 't':
            return Literal("true");
        case 'f':
            return Literal("false");
        case 'n':
            return Literal("null");
        default:
            // Also reached at the end of the text and on stray characters, which Number refuses.
            return Number();
        }
    }
    bool Object(int depth) {
        ++at_;
        Space();
        // The empty object is accepted only here. After a comma the loop demands a string, so
        // {"a":1,} fails.
        if (Peek() == '}') return ++at_, true;
        for (;;) {
            Space();
            if (Peek() != '"' || !String()) return false;
            Space();
            if (Peek() != ':') return false;
            ++at_;
            Space();
            if (!Value(depth + 1)) return false;
            Space();
            if (Peek() == ',') {
                ++at_;
                continue;
            }
            if (Peek() == '}') return ++at_, true;
            return false;
        }
    }
    bool Array(int depth) {
        ++at_;
        Space();
        if (Peek() == ']') return ++at_, true;
        for (;;) {
            Space();
            // A closing bracket after a comma arrives here as a value and is refused, so [1,]
            // fails.
            if (!Value(depth + 1)) return false;
            Space();
            if (Peek() == ',') {
                ++at_;
                continue;
            }
            if (Peek() == ']') return ++at_, true;
            return false;
        }
    }
    bool String() {
        ++at_;
        while (More()) {
            // Made unsigned, as a byte from 0x80 up could otherwise be negative and pass for a
            // control character.
            const auto c = static_cast<uint8_t>(Peek());
            if (c == '"') return ++at_, true;
            if (c < 0x20) return false;
            if (c == '\\') {
                ++at_;
                // A backslash that ends the text yields NUL here and falls through to the refusal.
                const char e = Peek();
                if (e == 'u') {
                    for (int k = 1; k <= 4; ++k)
                        if (at_ + k >= text_.size() || !Hex(text_[at_ + k])) return false;
                    // Skips the u and its four digits; at_ already stands past the backslash.
                    at_ += 5;
                } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' ||
                           e == 'r' || e == 't') {
                    ++at_;
                } else {
                    return false;
                }
                continue;
            }
            // Moves by whole sequences, so a broken one anywhere in the string is caught.
            const size_t length = Utf8Length(text_, at_);
            if (length == 0) return false;
            at_ += length;
        }
        // The text ended before the closing quote.
        return false;
    }
    bool Number() {
        const size_t start = at_;
        if (Peek() == '-') ++at_;
        // A leading zero stands alone: for 012 the number ends after the 0, and the caller then
        // refuses the 1.
        if (Peek() == '0')
            ++at_;
        else if (Digit(Peek()))
            while (Digit(Peek()))
                ++at_;
        else
            return false;
        if (Peek() == '.') {
            ++at_;
            // A point needs a digit after it, as the exponent does below, so 1. and 1e+ fail.
            if (!Digit(Peek())) return false;
            while (Digit(Peek()))
                ++at_;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++at_;
            if (Peek() == '+' || Peek() == '-') ++at_;
            if (!Digit(Peek())) return false;
            while (Digit(Peek()))
                ++at_;
        }
        return at_ > start;
    }
};

// Plain text for a terminal: valid UTF-8, and no control character but
// newline and tab. Returns the offset of the first offending byte, or npos.
inline size_t FirstUnsafeTextByte(std::string_view text) {
    // Steps by whole sequences, so the offset returned is always the start of a character or of a
    // broken sequence.
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) return i;
        const size_t length = Utf8Length(text, i);
        if (length == 0) return i;
        // C1 controls (U+0080 to U+009F) act as escapes on some terminals too.
        if (length == 2 && c == 0xC2 && static_cast<uint8_t>(text[i + 1]) < 0xA0) return i;
        i += length;
    }
    return std::string_view::npos;
}

} // namespace vornfilm::fuzz
