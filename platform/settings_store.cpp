/*
 * Keeps each root's settings in a text file that is parsed into sections of values, and gives
 * access to them by key path. Reads load and parse the whole file without taking the lock. Writes
 * go through Modify, which takes the lock, loads a fresh copy, lets a callback edit it and writes
 * the text back only when something changed. A key object holds just a root and a path, so each
 * lookup reads the file again, while a snapshot answers from one reading. Failures come back as
 * errno values; the description of a damaged file waits in a per-thread string for
 * StoreStatusText.
 */
#include "platform/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace vantrel::platform {

namespace {

// The file's contents as the store sees them. The root key's own values sit in the section with the
// empty path, written before the first header.
struct StoredValue {
    std::string name;
    std::string data;
};
struct Section {
    // Holds the spelling first met. Lookups fold case, so "[Settings]" and a later "[SETTINGS]"
    // fill the same section.
    std::string path;
    std::vector<StoredValue> values;
};
struct Document {
    // The first section is the root key's, put there by Parse and by Load for an absent file.
    // EnsureKey needs it for an empty path, and Serialize needs it in front, because lines before
    // the first header belong to the root.
    std::vector<Section> sections;
};

// The last damaged file's description, for StoreStatusText(EINVAL).
thread_local std::string lastDamage;

// Folds ASCII letters only, whatever the locale, so the bytes of a UTF-8 name pass through
// unchanged.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Names and values are written with backslash escapes for everything that would change how the line
// reads back: line breaks, "=", a leading "[" or comment mark, and blanks at either end (which the
// reader trims).
std::string Escape(std::string_view text, bool isName) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Only blanks at the ends need an escape, as Trim leaves inner ones alone: " a b " is
        // written as "\sa b\s".
        bool atEdge = i == 0 || i + 1 == text.size();
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            case '=': out += "\\="; break;
            case '[': out += "\\["; break;
            case ' ': out += atEdge ? "\\s" : " "; break;
            case ';':
            // These marks start a comment only as the first character of a line, which is where a
            // name stands; in a value they stay plain.
            case '#': out += (i == 0 && isName) ? std::string("\\") + c : std::string(1, c); break;
            default: out += c;
        }
    }
    // A bare "@" in the file stands for the unnamed value, so a value really named "@" has to be
    // written as "\@" to stay distinct from it.
    if (isName && (text.empty() || text == "@")) return text.empty() ? "@" : "\\@";
    return out;
}

std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A single backslash at the very end has nothing to escape and is kept as text.
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        char next = text[++i];
        switch (next) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 's': out += ' '; break;
            case '0': out += '\0'; break;
            case '\\':
            case '=':
            case '[':
            case ']':
            case ';':
            case '#':
            case '@': out += next; break;
            // A hand-written backslash that starts no escape stays as it is.
            default:
                out += '\\';
                out += next;
        }
    }
    return out;
}

// The first "=" that is not escaped, or npos.
std::size_t FindSeparator(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\') {
            // Skips the escaped character as well, so in "a\=b=c" the separator found is the
            // second "=", at index 4.
            ++i;
            continue;
        }
        if (line[i] == '=') return i;
    }
    return std::string_view::npos;
}

// Splits a key path into its names. Leading and trailing separators are ignored; an empty name in
// the middle, or a name holding a line break or NUL, is refused.
bool SplitPath(std::string_view path, std::vector<std::string_view>* parts) {
    // The parts are views into the caller's path, which must outlive them. "\Software\Haldorn\"
    // gives two parts, while "Software\\Haldorn" written with two separators in the middle is
    // refused.
    parts->clear();
    while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    // No parts at all is a valid result and means the root key itself.
    if (path.empty()) return true;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find('\\', start);
        std::string_view part = path.substr(start, end == std::string_view::npos ? end : end - start);
        if (part.empty()) return false;
        for (char c : part)
            if (c == '\n' || c == '\r' || c == '\0') return false;
        parts->push_back(part);
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

std::string JoinPath(const std::vector<std::string_view>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += '\\';
        out += parts[i];
    }
    return out;
}

std::string Folded(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = Fold(c);
    return out;
}

// Linear in the size of the file: sections and the values of each are found by their folded names.
bool Parse(std::string_view text, Document* doc, std::string* error) {
    doc->sections.clear();
    doc->sections.push_back(Section{});
    std::unordered_map<std::string, std::size_t> sectionIndex{{std::string(), 0}};
    // Runs parallel to doc->sections: entry i maps the folded names of section i to positions in
    // its values. A section and its map must be added together.
    std::vector<std::unordered_map<std::string, std::size_t>> valueIndex(1);
    std::size_t current = 0;
    // Skips a UTF-8 byte order mark, which would otherwise become part of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Lines ending in CR LF are accepted. The CR goes before trimming, because Trim removes
        // only blanks and tabs and would stop at it.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = Trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            std::vector<std::string_view> parts;
            // A line of just "[" also fails here, so the length taken below, size minus 2, cannot
            // wrap around.
            if (line.back() != ']') {
                *error = "line " + std::to_string(lineNumber) + ": a key header without its closing \"]\"";
                return false;
            }
            if (!SplitPath(line.substr(1, line.size() - 2), &parts)) {
                *error = "line " + std::to_string(lineNumber) + ": a key path with an empty name";
                return false;
            }
            std::string path = JoinPath(parts, parts.size());
            // An existing entry is left as it is, so a header seen before, in whatever case, leads
            // back to its first section.
            auto [it, added] = sectionIndex.try_emplace(Folded(path), doc->sections.size());
            if (added) {
                doc->sections.push_back(Section{path, {}});
                valueIndex.emplace_back();
            }
            current = it->second;
            continue;
        }
        std::size_t eq = FindSeparator(line);
        if (eq == std::string_view::npos) {
            *error = "line " + std::to_string(lineNumber) + ": neither a key header nor a name=value line";
            return false;
        }
        std::string_view rawName = Trim(line.substr(0, eq));
        // The test for "@" uses the raw text, before unescaping; otherwise "\@" would turn into
        // the unnamed value too.
        std::string name = rawName == "@" ? std::string() : Unescape(rawName);
        // Trimming comes before unescaping, so blanks written as "\s" survive while those around
        // the "=" are dropped.
        std::string data = Unescape(Trim(line.substr(eq + 1)));
        std::vector<StoredValue>& values = doc->sections[current].values;
        auto [it, added] = valueIndex[current].try_emplace(Folded(name), values.size());
        if (added) values.push_back(StoredValue{std::move(name), std::move(data)});
        else values[it->second].data = std::move(data);
    }
    return true;
}

// Writes the whole document in the form Parse reads. Comments of the old file are not kept in
// Document and so do not come back, but a section without values still gets its header, which
// keeps its key in existence.
std::string Serialize(const Document& doc) {
    std::string out = "; Vantrel settings. Key and value names compare case-insensitively.\n";
    for (const Section& s : doc.sections) {
        // The root section has no header of its own and leaves no trace when it is empty.
        if (s.path.empty() && s.values.empty()) continue;
        if (!s.path.empty()) out += "\n[" + s.path + "]\n";
        for (const StoredValue& v : s.values) out += Escape(v.name, true) + "=" + Escape(v.data, false) + "\n";
    }
    return out;
}

// A settings file is a few kilobytes; a larger one is refused rather than read into memory.
constexpr std::size_t kMaxStoreSize = 1024 * 1024;

// Reads and parses a root's file. EINVAL from here means a damaged file and comes with a
// description in lastDamage; other errors are passed on as they are.
StoreStatus Load(Root root, Document* doc) {
    std::string path = StoreFilePath(root);
    std::string text;
    int rc = ReadRegularFile(path, kMaxStoreSize, &text);
    if (rc == ENOENT) {
        // An absent file counts as an empty store, so the first write can create it. The root
        // section is still needed for lookups and for EnsureKey.
        doc->sections.assign(1, Section{});
        return kStoreOk;
    }
    // Treated as damage: reported by the programs at start, and never replaced by a write.
    if (rc == EINVAL || rc == EISDIR) {
        lastDamage = "the settings file " + path + " is not a regular file; it is left as it is";
        return EINVAL;
    }
    if (rc == EFBIG) {
        lastDamage = "the settings file " + path + " is larger than 1 MiB, the most a settings file may hold; " +
                     "it is left unchanged until it is repaired";
        return EINVAL;
    }
    if (rc != 0) return rc;
    std::string error;
    if (!Parse(text, doc, &error)) {
        lastDamage = "the settings file " + path + " is damaged (" + error +
                     "); it is left unchanged until it is repaired";
        return EINVAL;
    }
    return kStoreOk;
}

// Finds only keys with a section of their own; a key implied by a header below it gives null. The
// pointer goes stale when a section is added.
Section* FindSection(Document* doc, std::string_view path) {
    for (Section& s : doc->sections)
        if (SameName(s.path, path)) return &s;
    return nullptr;
}

// A key exists when its own header is in the file or a header below it is (a hand-written file may
// leave out the parents).
bool KeyExists(const Document& doc, std::string_view path) {
    if (path.empty()) return true;
    for (const Section& s : doc.sections) {
        // Also keeps the index path.size() below within the string once the equal length has been
        // ruled out.
        if (s.path.size() < path.size()) continue;
        // The character after the match must be a separator, so "A\B" is found through "[A\B\C]"
        // but not through "[A\BC]".
        if (SameName(std::string_view(s.path).substr(0, path.size()), path) &&
            (s.path.size() == path.size() || s.path[path.size()] == '\\'))
            return true;
    }
    return false;
}

// A value of the key at path; a value that needs more than bufferSize bytes is ERANGE.
StoreStatus QueryIn(const Document& doc, std::string_view path, std::string_view name, std::string* out,
                    std::size_t bufferSize) {
    for (const Section& s : doc.sections) {
        if (!SameName(s.path, path)) continue;
        for (const StoredValue& v : s.values) {
            if (!SameName(v.name, name)) continue;
            // Counts the terminator a C buffer would need: a value of 5 bytes wants a bufferSize
            // of at least 6.
            if (v.data.size() + 1 > bufferSize) return ERANGE;
            *out = v.data;
            return kStoreOk;
        }
        // No other section can match, since Parse merges headers that differ only in case.
        return ENOENT;
    }
    return ENOENT;
}

// Adds a header for every missing part of the path, each in the case first written, and returns the
// key's section.
Section* EnsureKey(Document* doc, const std::vector<std::string_view>& parts, bool* changed) {
    // With no parts the loop does not run and the root section is returned.
    Section* found = FindSection(doc, "");
    std::string canonical;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string wanted = canonical.empty() ? std::string(parts[i]) : canonical + "\\" + std::string(parts[i]);
        found = FindSection(doc, wanted);
        if (found == nullptr) {
            doc->sections.push_back(Section{wanted, {}});
            // Taken after the push, which may move all the sections in memory.
            found = &doc->sections.back();
            *changed = true;
        }
        // Builds on the stored spelling: with "[software]" in the file, a request for
        // "Software\Haldorn" adds "[software\Haldorn]".
        canonical = found->path;
    }
    return found;
}

// Holds the exclusive lock that serialises writers of one root between processes.
class StoreLock {
public:
    explicit StoreLock(const std::string& storePath) {
        if ((status_ = MakeDirectories(ParentFolder(storePath))) != 0) return;
        // The lock is held on a file of its own because a write replaces the store file; a lock on
        // the old file would not stop a process that opens the new one. Close-on-exec keeps a
        // started program from inheriting the descriptor and holding the lock longer.
        fd_ = ::open((storePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            status_ = errno;
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            // A signal can interrupt the wait, which then simply starts again; other errors end
            // it.
            if (errno != EINTR) {
                status_ = errno;
                return;
            }
        }
    }
    ~StoreLock() {
        // Closing the descriptor releases the lock. The lock file itself stays in place for the
        // next writer.
        if (fd_ >= 0) ::close(fd_);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    StoreStatus Status() const { return status_; }

private:
    int fd_ = -1;
    StoreStatus status_ = kStoreOk;
};

// Runs change on a fresh copy of the file under the lock and writes the result back when it changed
// something. A file that cannot be read or parsed is never written.
template <typename Change>
StoreStatus Modify(Root root, Change change) {
    std::string path = StoreFilePath(root);
    // Taken before loading and held until the function returns, after the write. Loading first
    // would let two writers start from the same text, and the later one would undo the other's
    // change.
    StoreLock lock(path);
    if (lock.Status() != kStoreOk) return lock.Status();
    Document doc;
    if (StoreStatus rc = Load(root, &doc)) return rc;
    bool changed = false;
    if (StoreStatus rc = change(&doc, &changed)) return rc;
    // Saves a rewrite when the store already holds what was asked for, which also leaves a
    // hand-written file with its comments.
    if (!changed) return kStoreOk;
    return WriteFileAtomically(path, Serialize(doc), 0644);
}

bool ValidValueName(std::string_view name) { return name.find('\0') == std::string_view::npos; }

}  // namespace

std::string StoreFilePath(Root root) {
    const char* variable = root == Root::CurrentUser ? "VANTREL_USER_REGISTRY" : "VANTREL_SYSTEM_REGISTRY";
    const char* value = std::getenv(variable);
    // An override set to an empty string counts as unset.
    if (value != nullptr && value[0] != '\0') return value;
    if (root == Root::CurrentUser) return UserConfigFolder() + "/registry.ini";
    return "/etc/vantrel/registry.ini";
}

// EINVAL can mean a bad name or a damaged file; a description in lastDamage tells them apart. It
// belongs to the calling thread and is cleared by later store calls, so ask on the same thread
// right after the failure.
std::string StoreStatusText(StoreStatus status) {
    if (status == EINVAL && !lastDamage.empty()) return lastDamage;
    return std::strerror(status);
}

std::string StoreFailureDetail(Root root, StoreStatus status) {
    return StoreFilePath(root) + ": " + StoreStatusText(status);
}

std::string StoreDamage(Root root) { return SettingsSnapshot(root).Damage(); }

bool ReportDamage(const SettingsSnapshot& snapshot, std::FILE* stream) {
    if (snapshot.Damage().empty()) return false;
    std::fprintf(stream, "%s: %s\n", program_invocation_short_name, snapshot.Damage().c_str());
    return true;
}

bool RewriteSettingsText(std::string_view text, std::string* rewritten, std::string* error) {
    Document doc;
    std::string reason;
    if (!Parse(text, &doc, &reason)) {
        // Both output pointers may be null when the caller wants only the verdict.
        if (error) *error = std::move(reason);
        return false;
    }
    if (rewritten) *rewritten = Serialize(doc);
    return true;
}

bool ReportDamagedStores(std::FILE* stream) {
    bool damaged = false;
    // The report stands on the left of "||" so that it runs for the second root even when the
    // first was damaged.
    for (Root root : {Root::CurrentUser, Root::Users}) damaged = ReportDamage(SettingsSnapshot(root), stream) || damaged;
    return damaged;
}

// One finished reading. It is not changed after the constructor, so copies of a snapshot can share
// it.
struct SettingsSnapshot::Contents {
    Document doc;
    StoreStatus status = kStoreOk;
    std::string damage;
};

SettingsSnapshot::SettingsSnapshot(Root root) {
    auto contents = std::make_shared<Contents>();
    lastDamage.clear();
    contents->status = Load(root, &contents->doc);
    // Copied because lastDamage is overwritten by the next store call, while the snapshot has to
    // keep its own description.
    if (contents->status == EINVAL) contents->damage = lastDamage;
    contents_ = std::move(contents);
}

StoreStatus SettingsSnapshot::Status() const { return contents_->status; }

const std::string& SettingsSnapshot::Damage() const { return contents_->damage; }

StoreStatus SettingsSnapshot::QueryValue(std::string_view keyPath, std::string_view name, std::string* out,
                                         std::size_t bufferSize) const {
    // Puts this reading's description back, so StoreStatusText explains a failure here even if
    // other store calls came in between.
    lastDamage = contents_->damage;
    if (contents_->status != kStoreOk) return contents_->status;
    std::vector<std::string_view> parts;
    if (!SplitPath(keyPath, &parts) || !ValidValueName(name)) return EINVAL;
    std::string joined = JoinPath(parts, parts.size());
    if (!KeyExists(contents_->doc, joined)) return ENOENT;
    return QueryIn(contents_->doc, joined, name, out, bufferSize);
}

// Checks that the key exists and remembers its path, not its values. On failure out keeps its
// former state.
StoreStatus SettingsKey::Open(Root root, std::string_view path, SettingsKey* out) {
    lastDamage.clear();
    std::vector<std::string_view> parts;
    if (!SplitPath(path, &parts)) return EINVAL;
    Document doc;
    if (StoreStatus rc = Load(root, &doc)) return rc;
    std::string joined = JoinPath(parts, parts.size());
    if (!KeyExists(doc, joined)) return ENOENT;
    out->open_ = true;
    out->root_ = root;
    out->path_ = joined;
    return kStoreOk;
}

// Takes the lock even when the key already exists, so it needs write access to the lock file,
// which Open does not. The path kept is the one spelled in the file.
StoreStatus SettingsKey::Create(Root root, std::string_view path, SettingsKey* out) {
    lastDamage.clear();
    std::vector<std::string_view> parts;
    if (!SplitPath(path, &parts)) return EINVAL;
    std::string canonical;
    StoreStatus rc = Modify(root, [&](Document* doc, bool* changed) {
        canonical = EnsureKey(doc, parts, changed)->path;
        return kStoreOk;
    });
    if (rc != kStoreOk) return rc;
    out->open_ = true;
    out->root_ = root;
    out->path_ = canonical;
    return kStoreOk;
}

StoreStatus SettingsKey::QueryValue(std::string_view name, std::string* out, std::size_t bufferSize) const {
    lastDamage.clear();
    if (!open_) return EBADF;
    if (!ValidValueName(name)) return EINVAL;
    Document doc;
    // Reads the file anew, so a change made by another program since Open is seen.
    if (StoreStatus rc = Load(root_, &doc)) return rc;
    return QueryIn(doc, path_, name, out, bufferSize);
}

StoreStatus SettingsKey::SetValue(std::string_view name, std::string_view value) {
    lastDamage.clear();
    if (!open_) return EBADF;
    if (!ValidValueName(name)) return EINVAL;
    std::vector<std::string_view> parts;
    // Cannot fail, as path_ was joined from parts that had already passed SplitPath.
    SplitPath(path_, &parts);
    return Modify(root_, [&](Document* doc, bool* changed) {
        // The key comes back if someone removed it from the file since it was opened.
        Section* section = EnsureKey(doc, parts, changed);
        for (StoredValue& v : section->values) {
            if (SameName(v.name, name)) {
                // Setting the value it already has leaves the flag alone, so the file is not
                // rewritten for it.
                if (v.data != value) {
                    v.data = std::string(value);
                    *changed = true;
                }
                return kStoreOk;
            }
        }
        section->values.push_back(StoredValue{std::string(name), std::string(value)});
        *changed = true;
        return kStoreOk;
    });
}

StoreStatus SettingsKey::DeleteValue(std::string_view name) {
    lastDamage.clear();
    if (!open_) return EBADF;
    if (!ValidValueName(name)) return EINVAL;
    return Modify(root_, [&](Document* doc, bool* changed) {
        // A key that exists only through a header below it has no values, so it gives ENOENT like
        // a missing one.
        Section* section = FindSection(doc, path_);
        if (section == nullptr) return ENOENT;
        for (auto it = section->values.begin(); it != section->values.end(); ++it) {
            if (SameName(it->name, name)) {
                // The erase invalidates the iterator, so the loop is left at once. The section
                // stays even when this was its last value.
                section->values.erase(it);
                *changed = true;
                return kStoreOk;
            }
        }
        return ENOENT;
    });
}

}  // namespace vantrel::platform
