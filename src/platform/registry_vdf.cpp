#include "platform/registry_vdf.h"

#include "base/text.h"

namespace duskpine::platform::vdf {

namespace {

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    enum class Kind { string, open, close, end, bad };
    struct Token {
        Kind kind;
        std::string text;
    };

    Token next() {
        skip_space_and_comments();
        if (at_ >= text_.size())
            return {Kind::end, {}};
        const char c = text_[at_];
        if (c == '{') {
            ++at_;
            return {Kind::open, {}};
        }
        if (c == '}') {
            ++at_;
            return {Kind::close, {}};
        }
        if (c == '"')
            return quoted();
        return bare();
    }

    // A `[$WIN32]`-style condition right after a value, on the same line.
    void skip_condition() {
        std::size_t i = at_;
        while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t'))
            ++i;
        if (i >= text_.size() || text_[i] != '[')
            return;
        // The first ']' or line break at or after `i`. A scan that found neither is not
        // repeated for the next '[' on the same line, so many of them stay linear.
        if (i >= condition_end_) {
            condition_end_ = i + 1;
            while (condition_end_ < text_.size() && text_[condition_end_] != ']' &&
                   text_[condition_end_] != '\n')
                ++condition_end_;
        }
        if (condition_end_ < text_.size() && text_[condition_end_] == ']')
            at_ = condition_end_ + 1;
    }

private:
    void skip_space_and_comments() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (is_ascii_space(c)) {
                ++at_;
            } else if (text_.substr(at_, 2) == "//") {
                const auto line_end = text_.find('\n', at_);
                at_ = line_end == std::string_view::npos ? text_.size() : line_end + 1;
            } else {
                return;
            }
        }
    }

    Token quoted() {
        ++at_;
        std::string out;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"')
                return {Kind::string, std::move(out)};
            if (c == '\\' && at_ < text_.size()) {
                const char escaped = text_[at_];
                switch (escaped) {
                case '\\':
                case '"':
                    out += escaped;
                    ++at_;
                    continue;
                case 'n':
                    out += '\n';
                    ++at_;
                    continue;
                case 't':
                    out += '\t';
                    ++at_;
                    continue;
                default:
                    break; // kept as written: the backslash here, the next character next
                }
            }
            out += c;
        }
        return {Kind::bad, {}};
    }

    Token bare() {
        const std::size_t start = at_;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '{' || c == '}' || c == '"')
                break;
            ++at_;
        }
        return {Kind::string, std::string(text_.substr(start, at_ - start))};
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t condition_end_ = 0;
};

// Reads keys until the end of the text (top level) or a closing brace (inside a block).
bool read_keys(Reader& reader, std::vector<Node>& into, bool inside_block, int depth) {
    // Deep nesting only comes from a damaged file; don't let it exhaust the stack.
    if (depth > 64)
        return false;
    while (true) {
        Reader::Token key = reader.next();
        if (key.kind == Reader::Kind::end)
            return !inside_block;
        if (key.kind == Reader::Kind::close)
            return inside_block;
        if (key.kind != Reader::Kind::string)
            return false;
        Node node;
        node.name = std::move(key.text);
        Reader::Token value = reader.next();
        if (value.kind == Reader::Kind::string) {
            node.text = std::move(value.text);
            reader.skip_condition();
        } else if (value.kind == Reader::Kind::open) {
            if (!read_keys(reader, node.children, true, depth + 1))
                return false;
        } else {
            return false;
        }
        into.push_back(std::move(node));
    }
}

// The keys named `name` among `keys` (ignoring ASCII case), read as a dictionary reader reads
// them: a later value replaces an earlier one, a later block is merged into an earlier block
// and replaces an earlier value. `blocks` gets the blocks that make up the key when it is one.
std::optional<std::string> look_up(const std::vector<const Node*>& keys, const std::string& name,
                                   std::vector<const Node*>& blocks) {
    std::optional<std::string> text;
    blocks.clear();
    for (const Node* node : keys) {
        if (!equal_ignoring_ascii_case(node->name, name))
            continue;
        if (node->text) {
            text = node->text;
            blocks.clear();
        } else {
            text.reset();
            blocks.push_back(node);
        }
    }
    return text;
}

} // namespace

std::optional<std::vector<Node>> parse(std::string_view text) {
    // A byte-order mark at the start is no part of the first key.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    Reader reader(text);
    std::vector<Node> keys;
    if (!read_keys(reader, keys, false, 0))
        return std::nullopt;
    return keys;
}

std::optional<std::string> find_text(const std::vector<Node>& keys,
                                     const std::vector<std::string>& path) {
    if (path.empty())
        return std::nullopt;
    std::vector<const Node*> level;
    level.reserve(keys.size());
    for (const Node& node : keys)
        level.push_back(&node);
    std::vector<const Node*> blocks;
    for (std::size_t step = 0; step + 1 < path.size(); ++step) {
        (void)look_up(level, path[step], blocks);
        level.clear();
        for (const Node* block : blocks) {
            for (const Node& child : block->children)
                level.push_back(&child);
        }
    }
    return look_up(level, path.back(), blocks);
}

std::optional<std::string> read_current_user(std::string_view file_text, const std::string& key,
                                             const std::string& value) {
    const auto keys = parse(file_text);
    if (!keys)
        return std::nullopt;
    std::vector<std::string> path{"Registry", "HKCU"};
    // Empty components, from doubled or trailing backslashes, are skipped.
    for (std::string& component : split(key, "\\"))
        path.push_back(std::move(component));
    path.push_back(value);
    return find_text(*keys, path);
}

} // namespace duskpine::platform::vdf
