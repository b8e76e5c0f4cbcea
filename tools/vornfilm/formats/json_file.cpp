/*
 * Loads a whole JSON file into memory, scans its text for excessive nesting and numbers beyond a
 * double, and only then hands it to the JSON library. The scan keeps a stack of open lists and
 * objects, from which it says where a bad number stands. It judges nothing else, so the library
 * still decides whether the text is JSON, and what the library throws while parsing becomes an
 * InputError that names the file.
 */
#include "formats/json_file.hpp"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "host/media_error.hpp"
#include "system/file_path.hpp"

namespace vornfilm::cli {
namespace {

// Where the scan is: a list and its element, or an object and its key.
struct Level {
    // True for an object, where key names the place; false for a list, where index does, counting
    // from 0.
    bool object = false;
    size_t index = 0;
    std::string key;
    // Set after '{' and after each comma in an object, cleared by the next string, so that a
    // string value is not taken for a key.
    bool wantKey = false;
};

// Joins the levels from the outside in. With item "event", a bad number under "volume" in the
// second element of the outer list gives: event 1, "volume". Outside any list or object the result
// is empty.
std::string Where(const std::vector<Level> &levels, const std::string &item) {
    std::string where;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (!where.empty()) where += ", ";
        if (levels[i].object)
            where += "\"" + levels[i].key + "\"";
        else
            where += (i == 0 ? item + " " : "element ") + std::to_string(levels[i].index);
    }
    return where;
}

// Walks the text as the parser will, before it does: the parser's own
// recursion is what a deep file would exhaust, and its message for a number
// out of range says neither where nor in which file. Malformed text is left
// for the parser to describe.
void CheckDepthAndNumbers(const std::string &text, const std::string &path, const std::string &item) {
    std::vector<Level> levels;
    size_t line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
        } else if (c == '"') {
            std::string s;
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                // Steps over the escaped character, so that \" does not end the string.
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                // Keys serve only for messages, so 40 bytes are enough; the scan still runs to the
                // closing quote.
                if (s.size() < 40) s += text[i];
            }
            if (!levels.empty() && levels.back().object && levels.back().wantKey) {
                levels.back().key = s;
                levels.back().wantKey = false;
            }
        } else if (c == '[' || c == '{') {
            // Tested before the push: level 64 is accepted and the 65th refused.
            if (levels.size() == kMaxJsonDepth)
                throw InputError(path + ": line " + std::to_string(line) + ": nested deeper than " +
                                 std::to_string(kMaxJsonDepth) + " levels");
            levels.push_back(Level{c == '{', 0, {}, c == '{'});
        } else if (c == ']' || c == '}') {
            // An unmatched or wrong bracket passes here, since the parser reports it.
            if (!levels.empty()) levels.pop_back();
        } else if (c == ',') {
            if (!levels.empty()) {
                ++levels.back().index;
                levels.back().wantKey = levels.back().object;
            }
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            // Takes every character a number could hold, even in a wrong order such as 1-2, which
            // the parser then refuses.
            size_t end = i + 1;
            while (end < text.size() &&
                   (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.' ||
                    text[end] == 'e' || text[end] == 'E' || text[end] == '+' || text[end] == '-'))
                ++end;
            const std::string number = text.substr(i, end - i);
            // strtod gives infinity for 1e999, which is refused, while a number too small, such as
            // 1e-999, comes out finite and passes.
            if (!std::isfinite(std::strtod(number.c_str(), nullptr))) {
                const std::string where = Where(levels, item);
                throw InputError(path + ": line " + std::to_string(line) + ": " +
                                 (where.empty() ? "" : where + ": ") + "the number " + number.substr(0, 24) +
                                 " is out of range");
            }
            // The loop's own step then lands on the first character after the number.
            i = end - 1;
        }
    }
}

} // namespace

nlohmann::json ReadJsonFile(const std::string &path, const std::string &item) {
    std::ifstream in(FilePath(path), std::ios::binary);
    if (!in) throw InputError(path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw InputError(path + ": cannot be read");
    const std::string json = text.str();
    // Has to run before parse, which would otherwise recurse as deep as the file asks.
    CheckDepthAndNumbers(json, path, item);
    try {
        // An empty file passes the scan and is refused here as not JSON.
        return nlohmann::json::parse(json);
    } catch (const nlohmann::json::parse_error &e) {
        // parse_error derives from exception, so its handler has to stand first to be reached.
        throw InputError(path + ": not JSON (" + e.what() + ")");
    } catch (const nlohmann::json::exception &e) {
        throw InputError(path + ": " + e.what());
    }
}

std::string JsonQuote(const nlohmann::json &value) {
    constexpr size_t shown = 40;
    std::string text = value.dump();
    // Counts bytes of the dumped text, so a string's opening quote is one of the 40; a longer
    // value ends in three dots.
    if (text.size() > shown) text = text.substr(0, shown) + "...";
    return text;
}

} // namespace vornfilm::cli
