#include "tools/relaydesk-reg/RegTool.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "platform/error/RuntimeError.h"
#include "platform/files/Files.h"
#include "tools/relaydesk-reg/RegFile.h"
#include "tools/relaydesk-reg/RegText.h"

namespace relaydesk::regtool {
namespace {

using namespace registry;

constexpr const char* kDone = "The operation completed successfully.";
constexpr const char* kCancelled = "The operation was cancelled by the user.";
constexpr const char* kNotFound = "The system was unable to find the specified registry key or value.";

constexpr const char* kUsage =
    "relaydesk-reg: the settings store's command-line tool.\n"
    "\n"
    "  relaydesk-reg query  KEY [/v NAME | /ve] [/s]\n"
    "  relaydesk-reg add    KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
    "  relaydesk-reg delete KEY [/v NAME | /ve | /va] [/f]\n"
    "  relaydesk-reg import FILE.reg\n"
    "  relaydesk-reg export KEY FILE.reg [/y]\n"
    "\n"
    "  KEY   HKCU, HKLM or HKCR (or HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,\n"
    "        HKEY_CLASSES_ROOT), optionally followed by \\ and a sub-key path\n"
    "  TYPE  REG_SZ (the default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD,\n"
    "        REG_DWORD_LITTLE_ENDIAN, REG_DWORD_BIG_ENDIAN, REG_BINARY, REG_NONE\n"
    "  /ve   the key's default value; /va all values of the key\n"
    "  /s    query: every key below as well; add: the REG_MULTI_SZ separator (\\0)\n"
    "  /f /y replace or delete without asking\n"
    "  FILE  a file path; one that begins with / must hold a further / (/tmp/x.reg)\n"
    "\n"
    "The store directory is $RELAYDESK_REGISTRY, else\n"
    "${XDG_CONFIG_HOME:-~/.config}/relaydesk/registry.\n";

// A failure that ends the command with exit code 1 and this message.
struct Failure {
    std::string message;
};

[[noreturn]] void syntaxError(const std::string& detail) {
    throw Failure{"Invalid syntax. " + detail + "\nType \"relaydesk-reg /?\" for usage."};
}

std::string storeFailureText(LONG result, const RegistryStore& store) {
    if (result == kFileNotFound) return kNotFound;
    std::string message = ResultText(result);
    if (!store.LastFailureDetail().empty()) message += "\n" + store.LastFailureDetail();
    return message;
}

[[noreturn]] void storeFailure(LONG result, const RegistryStore& store) {
    throw Failure{storeFailureText(result, store)};
}

void check(LONG result, const RegistryStore& store) {
    if (result != kSuccess) storeFailure(result, store);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The command line after the command word: positional words and options.
struct CommandLine {
    std::vector<std::string> words;
    std::map<std::string, std::string> options;  // lower-case name without "/" -> argument

    bool has(const std::string& name) const { return options.count(name) != 0; }
    std::optional<std::string> get(const std::string& name) const {
        auto found = options.find(name);
        if (found == options.end()) return std::nullopt;
        return found->second;
    }
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments, const std::vector<std::string>& flags,
                             const std::vector<std::string>& withArgument) {
    CommandLine line;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        std::string name;
        for (char c : word.substr(word.empty() ? 0 : 1)) {
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        auto listed = [&name](const std::vector<std::string>& names) {
            return std::find(names.begin(), names.end(), name) != names.end();
        };
        bool optionLike = word.size() >= 2 && (word[0] == '-' || word[0] == '/');
        bool path = word[0] == '/' && name.find('/') != std::string::npos;  // "/tmp/x.reg"
        if (!optionLike || (path && !listed(flags) && !listed(withArgument))) {
            line.words.push_back(word);
            continue;
        }
        if (line.has(name)) syntaxError("The option " + word + " is given twice.");
        if (listed(flags)) {
            line.options[name] = "";
        } else if (listed(withArgument)) {
            if (i + 1 >= arguments.size()) syntaxError("The option " + word + " needs a value.");
            line.options[name] = arguments[++i];
        } else {
            syntaxError("Unknown option " + word + ".");
        }
    }
    return line;
}

KeyPath keyPathFrom(const std::string& word) {
    auto path = ParseKeyPath(word);
    if (!path) {
        throw Failure{"Invalid key name \"" + word +
                      "\": the key must begin with HKCU, HKLM or HKCR (or HKEY_CURRENT_USER, "
                      "HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT)."};
    }
    if (auto problem = KeyNameProblem(path->subKey)) throw Failure{"Invalid key name \"" + word + "\": " + *problem + "."};
    return *path;
}

// Exactly `count` positional words.
void expectWords(const CommandLine& line, std::size_t count, const char* what) {
    if (line.words.size() != count) syntaxError(std::string("Expected ") + what + ".");
}

class Tool {
public:
    Tool(RegistryStore& store, std::istream& in, std::ostream& out)
        : store_(store), in_(in), out_(out) {}

    void query(const std::vector<std::string>& arguments);
    void add(const std::vector<std::string>& arguments);
    void remove(const std::vector<std::string>& arguments);
    void import(const std::vector<std::string>& arguments);
    void exportKey(const std::vector<std::string>& arguments);

private:
    // A key handle closed when it goes.
    class Key {
    public:
        Key(RegistryStore& store, HKEY root, const std::string& subKey, REGSAM access) : store_(store) {
            result_ = store_.RegOpenKeyExA(root, subKey.c_str(), 0, access, &handle_);
        }
        ~Key() {
            if (result_ == kSuccess) store_.RegCloseKey(handle_);
        }
        Key(const Key&) = delete;
        Key& operator=(const Key&) = delete;
        LONG result() const { return result_; }
        HKEY handle() const { return handle_; }

    private:
        RegistryStore& store_;
        HKEY handle_ = 0;
        LONG result_;
    };

    std::vector<RegFileValue> valuesOf(HKEY key);
    std::vector<std::string> subKeysOf(HKEY key);
    std::optional<RegFileValue> valueOf(const KeyPath& path, const std::string& name);
    void showKey(const std::string& text, HKEY key, bool everyKeyBelow);
    void collect(const KeyPath& path, HKEY key, std::vector<RegFileKey>& keys);
    void writeKey(const RegFileKey& key);
    std::string valueLine(const RegFileValue& value) const;
    bool confirmed(const std::string& question);

    RegistryStore& store_;
    std::istream& in_;
    std::ostream& out_;
};

bool Tool::confirmed(const std::string& question) {
    out_ << question << " (Yes/No)? " << std::flush;
    std::string answer;
    if (!std::getline(in_, answer)) {
        out_ << "\n";
        return false;
    }
    while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) answer.pop_back();
    return equalsIgnoringCase(answer, "y") || equalsIgnoringCase(answer, "yes");
}

std::vector<RegFileValue> Tool::valuesOf(HKEY key) {
    std::vector<RegFileValue> values;
    std::string name(16384, '\0');
    std::string data;
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataLength = static_cast<DWORD>(data.size());
        DWORD type = kTypeNone;
        LONG result = store_.RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &type,
                                           reinterpret_cast<BYTE*>(data.data()), &dataLength);
        if (result == kMoreData && dataLength > data.size()) {
            data.resize(dataLength);
            --index;  // the same value again with room for its data
            continue;
        }
        if (result == kNoMoreItems) return values;
        check(result, store_);
        values.push_back({name.substr(0, nameLength), false, type, data.substr(0, dataLength)});
    }
}

std::vector<std::string> Tool::subKeysOf(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD index = 0;; ++index) {
        LONG result = store_.RegEnumKeyA(key, index, name, sizeof name);
        if (result == kNoMoreItems) return names;
        check(result, store_);
        names.emplace_back(name);
    }
}

std::optional<RegFileValue> Tool::valueOf(const KeyPath& path, const std::string& name) {
    Key key(store_, path.root, path.subKey, kKeyRead);
    if (key.result() == kFileNotFound) return std::nullopt;
    check(key.result(), store_);
    // Found by listing, so that the value comes with the spelling the store keeps.
    for (RegFileValue& value : valuesOf(key.handle())) {
        if (equalsIgnoringCase(value.name, name)) return std::move(value);
    }
    return std::nullopt;
}

std::string Tool::valueLine(const RegFileValue& value) const {
    std::string name = value.name.empty() ? "(Default)" : AnsiToUtf8(value.name);
    return "    " + name + "    " + TypeName(value.type) + "    " + DataForDisplay(value.type, value.data) + "\n";
}

void Tool::showKey(const std::string& text, HKEY key, bool everyKeyBelow) {
    std::vector<RegFileValue> values = valuesOf(key);
    std::vector<std::string> subKeys = subKeysOf(key);
    if (everyKeyBelow) {
        out_ << "\n" << text << "\n";
        for (const RegFileValue& value : values) out_ << valueLine(value);
        for (const std::string& sub : subKeys) {
            Key child(store_, key, sub, kKeyRead);
            check(child.result(), store_);
            showKey(text + "\\" + AnsiToUtf8(sub), child.handle(), true);
        }
        return;
    }
    if (!values.empty()) {
        out_ << "\n" << text << "\n";
        for (const RegFileValue& value : values) out_ << valueLine(value);
    }
    out_ << "\n";
    for (const std::string& sub : subKeys) out_ << text << "\\" << AnsiToUtf8(sub) << "\n";
}

void Tool::query(const std::vector<std::string>& arguments) {
    CommandLine line = parseCommandLine(arguments, {"ve", "s"}, {"v"});
    expectWords(line, 1, "one key");
    if (line.has("v") && line.has("ve")) syntaxError("Give either /v or /ve.");
    KeyPath path = keyPathFrom(line.words[0]);
    Key key(store_, path.root, path.subKey, kKeyRead);
    check(key.result(), store_);

    if (line.has("v") || line.has("ve")) {
        std::string name = line.has("ve") ? "" : Utf8ToAnsi(*line.get("v"));
        auto value = valueOf(path, name);
        out_ << "\n" << path.text() << "\n";
        if (value) {
            out_ << valueLine(*value);
        } else if (line.has("ve")) {
            out_ << "    (Default)    REG_SZ    (value not set)\n";
        } else {
            throw Failure{kNotFound};
        }
        out_ << "\n";
        return;
    }
    showKey(path.text(), key.handle(), line.has("s"));
    if (line.has("s")) out_ << "\n";
}

void Tool::add(const std::vector<std::string>& arguments) {
    CommandLine line = parseCommandLine(arguments, {"ve", "f"}, {"v", "t", "s", "d"});
    expectWords(line, 1, "one key");
    if (line.has("v") && line.has("ve")) syntaxError("Give either /v or /ve.");
    KeyPath path = keyPathFrom(line.words[0]);
    DWORD type = kTypeString;
    if (auto typeName = line.get("t")) {
        auto parsed = ParseTypeName(*typeName);
        if (!parsed) {
            throw Failure{"Invalid type " + *typeName +
                          ": use REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, "
                          "REG_DWORD_LITTLE_ENDIAN, REG_DWORD_BIG_ENDIAN, REG_BINARY or REG_NONE."};
        }
        type = *parsed;
    }
    if ((type == kTypeDword || type == kTypeDwordBigEndian || type == kTypeQword) && !line.has("d")) {
        throw Failure{"A value of type " + *line.get("t") + " needs its number: give /d."};
    }
    if (line.has("s") && type != kTypeMultiString) syntaxError("/s is only for REG_MULTI_SZ.");
    std::string problem;
    auto data = DataFromText(type, line.get("d").value_or(""), line.get("s").value_or("\\0"), problem);
    if (!data) throw Failure{problem};

    bool writesValue = line.has("v") || line.has("ve") || line.has("t") || line.has("d");
    std::string name = line.has("v") ? Utf8ToAnsi(*line.get("v")) : "";
    if (writesValue && !line.has("f") && valueOf(path, name)) {
        std::string shown = name.empty() ? "(Default)" : AnsiToUtf8(name);
        if (!confirmed("Value " + shown + " exists, overwrite")) throw Failure{kCancelled};
    }

    HKEY key = 0;
    check(store_.RegCreateKeyA(path.root, path.subKey.c_str(), &key), store_);
    LONG result = kSuccess;
    if (writesValue) {
        result = store_.RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data->data()),
                                       static_cast<DWORD>(data->size()));
    }
    if (key != path.root) store_.RegCloseKey(key);
    check(result, store_);
    out_ << kDone << "\n";
}

void Tool::remove(const std::vector<std::string>& arguments) {
    CommandLine line = parseCommandLine(arguments, {"ve", "va", "f"}, {"v"});
    expectWords(line, 1, "one key");
    if (line.has("v") + line.has("ve") + line.has("va") > 1) syntaxError("Give only one of /v, /ve and /va.");
    KeyPath path = keyPathFrom(line.words[0]);
    bool force = line.has("f");
    {
        Key key(store_, path.root, path.subKey, kKeyRead);
        check(key.result(), store_);
    }

    if (line.has("va")) {
        if (!force && !confirmed("Delete all values under the registry key " + path.text())) throw Failure{kCancelled};
        Key key(store_, path.root, path.subKey, kKeyAllAccess);
        check(key.result(), store_);
        for (const RegFileValue& value : valuesOf(key.handle())) {
            check(store_.RegDeleteValueA(key.handle(), value.name.c_str()), store_);
        }
    } else if (line.has("v") || line.has("ve")) {
        std::string name = line.has("v") ? Utf8ToAnsi(*line.get("v")) : "";
        if (!valueOf(path, name)) throw Failure{kNotFound};
        std::string shown = name.empty() ? "(Default)" : AnsiToUtf8(name);
        if (!force && !confirmed("Delete the registry value " + shown)) throw Failure{kCancelled};
        Key key(store_, path.root, path.subKey, kKeyAllAccess);
        check(key.result(), store_);
        check(store_.RegDeleteValueA(key.handle(), name.c_str()), store_);
    } else {
        if (path.subKey.empty()) throw Failure{"A hive's root cannot be deleted: " + path.text() + "."};
        if (!force && !confirmed("Permanently delete the registry key " + path.text())) throw Failure{kCancelled};
        check(store_.RegDeleteTreeA(path.root, path.subKey.c_str()), store_);
    }
    out_ << kDone << "\n";
}

void Tool::import(const std::vector<std::string>& arguments) {
    CommandLine line = parseCommandLine(arguments, {}, {});
    expectWords(line, 1, "one file");
    const std::string& file = line.words[0];
    std::vector<RegFileKey> keys;
    try {
        keys = ParseRegFile(files::ReadAllText(file));
    } catch (const RuntimeError& error) {
        throw Failure{"Error opening the file: " + error.description()};
    } catch (const RegFileError& error) {
        throw Failure{file + ": " + error.what() + ". Nothing was imported."};
    }

    // The whole file in one group of writes: a failure drops everything before it.
    store_.BeginWrites();
    try {
        for (const RegFileKey& key : keys) writeKey(key);
        check(store_.CommitWrites(), store_);
    } catch (const Failure& failure) {
        store_.RollBackWrites();
        // The two hive files commit one after the other: when the second fails, the
        // first one's changes are there to stay, and the message says so.
        HKEY kept = store_.CommittedBeforeFailure();
        std::string outcome = " Nothing was imported.";
        if (kept == kLocalMachine) {
            outcome = " The changes to HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT were imported, the others were not.";
        } else if (kept != 0) {
            outcome = " The changes to " + RootName(kept) + " were imported, the others were not.";
        }
        throw Failure{file + ": " + failure.message + outcome};
    }
    out_ << kDone << "\n";
}

void Tool::writeKey(const RegFileKey& key) {
    auto failAt = [this](int line, LONG result) {
        throw Failure{"line " + std::to_string(line) + ": " + storeFailureText(result, store_)};
    };
    if (key.remove) {
        LONG result = store_.RegDeleteTreeA(key.path.root, key.path.subKey.c_str());
        if (result != kSuccess && result != kFileNotFound) failAt(key.line, result);
        return;
    }
    HKEY handle = 0;
    if (LONG result = store_.RegCreateKeyA(key.path.root, key.path.subKey.c_str(), &handle); result != kSuccess) {
        failAt(key.line, result);
    }
    for (const RegFileValue& value : key.values) {
        LONG result = value.remove
                          ? store_.RegDeleteValueA(handle, value.name.c_str())
                          : store_.RegSetValueExA(handle, value.name.c_str(), 0, value.type,
                                                  reinterpret_cast<const BYTE*>(value.data.data()),
                                                  static_cast<DWORD>(value.data.size()));
        if (result != kSuccess && !(value.remove && result == kFileNotFound)) {
            if (handle != key.path.root) store_.RegCloseKey(handle);
            failAt(value.line, result);
        }
    }
    if (handle != key.path.root) store_.RegCloseKey(handle);
}

void Tool::collect(const KeyPath& path, HKEY key, std::vector<RegFileKey>& keys) {
    keys.push_back({path, false, valuesOf(key)});
    for (const std::string& sub : subKeysOf(key)) {
        Key child(store_, key, sub, kKeyRead);
        check(child.result(), store_);
        KeyPath childPath{path.root, path.subKey.empty() ? sub : path.subKey + "\\" + sub};
        collect(childPath, child.handle(), keys);
    }
}

void Tool::exportKey(const std::vector<std::string>& arguments) {
    CommandLine line = parseCommandLine(arguments, {"y"}, {});
    expectWords(line, 2, "a key and a file");
    KeyPath path = keyPathFrom(line.words[0]);
    const std::string& file = line.words[1];
    Key key(store_, path.root, path.subKey, kKeyRead);
    check(key.result(), store_);
    std::vector<RegFileKey> keys;
    collect(path, key.handle(), keys);
    if (!line.has("y") && files::Exists(file) && !confirmed("File " + file + " already exists. Overwrite")) {
        throw Failure{kCancelled};
    }
    try {
        files::ReplaceFileContents(file, FormatRegFile(keys));
    } catch (const RuntimeError& error) {
        throw Failure{"Error writing the file: " + error.description()};
    } catch (const std::invalid_argument& error) {
        throw Failure{std::string("Cannot export: ") + error.what() + "."};
    }
    out_ << kDone << "\n";
}

}  // namespace

int RunRegTool(const std::vector<std::string>& arguments, RegistryStore& store, std::istream& in,
               std::ostream& out, std::ostream& err) {
    if (arguments.empty() || arguments[0] == "/?" || arguments[0] == "-?" || arguments[0] == "--help") {
        (arguments.empty() ? err : out) << kUsage;
        return arguments.empty() ? 1 : 0;
    }
    Tool tool(store, in, out);
    const std::string& command = arguments[0];
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "/?" || arguments[i] == "-?") {
            out << kUsage;
            return 0;
        }
    }
    try {
        if (equalsIgnoringCase(command, "query")) {
            tool.query(arguments);
        } else if (equalsIgnoringCase(command, "add")) {
            tool.add(arguments);
        } else if (equalsIgnoringCase(command, "delete")) {
            tool.remove(arguments);
        } else if (equalsIgnoringCase(command, "import")) {
            tool.import(arguments);
        } else if (equalsIgnoringCase(command, "export")) {
            tool.exportKey(arguments);
        } else {
            syntaxError("Unknown command \"" + command + "\".");
        }
    } catch (const Failure& failure) {
        out << std::flush;
        err << "ERROR: " << failure.message << "\n";
        return 1;
    }
    return 0;
}

}  // namespace relaydesk::regtool
