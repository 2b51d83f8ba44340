/*
 * Shows help-engine text pop-ups and reads the texts they show. DisplayTextPopup takes the text
 * from the HH_POPUP structure, or opens the named help file, decodes its pop-up text file in the
 * file's code page and picks one topic with PopupTopicText. ShowPopupWindow then builds a
 * word-wrapped TextPopupWindow with the structure's font, colours and margins, places it at
 * popup.pt and returns its handle; the window deletes itself on closing.
 */
#include "viewer/TextPopup.h"

#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <cctype>
#include <charconv>
#include <map>
#include <vector>

#include "viewer/ChmArchive.h"
#include "viewer/HelpFileArgument.h"
#include "viewer/TextDecoding.h"
#include "platform/text/AnsiQt.h"
#include "platform/ui/WindowHandle.h"

namespace relaydesk::viewer {
namespace {

// A colour value that asks for the usual pop-up colour instead of a 0x00BBGGRR colour.
constexpr std::uint32_t kDefaultColour = 0xFFFFFFFFu;
constexpr int kDefaultMargin = 8;
constexpr int kWidestText = 400;

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Only a whole unsigned decimal number counts: empty text, a sign, trailing text such as "5 // x",
// "0x10" or a value past 32 bits all give nothing.
std::optional<std::uint32_t> Number(std::string_view text) {
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Case-insensitive only on the line's side, so `word` must be given in lower case; the word must
// end the line or be followed by white space, so ".topics" does not match ".topic".
bool StartsWithWord(std::string_view line, std::string_view word) {
    if (line.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != word[i]) return false;
    return line.size() == word.size() || std::isspace(static_cast<unsigned char>(line[word.size()]));
}

// One '\r' is dropped from each line end; a final newline adds no empty line, and empty input
// gives no lines.
std::vector<std::string_view> Lines(std::string_view file) {
    std::vector<std::string_view> lines;
    while (!file.empty()) {
        auto end = file.find('\n');
        std::string_view line = file.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        file.remove_prefix(end + 1);
    }
    return lines;
}

// Red is the low byte: 0x00FF8000 gives red 0, green 128, blue 255.
QColor ColourOf(std::uint32_t value) {
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

// The pop-up window: closes itself on any click or key press (a click outside it
// closes it as well, as for every pop-up window).
class TextPopupWindow : public QLabel {
public:
    // WA_DeleteOnClose makes every close, including the one Qt::Popup does on an outside click,
    // delete the window, so no caller frees it.
    explicit TextPopupWindow(QWidget* owner) : QLabel(owner, Qt::Popup | Qt::FramelessWindowHint) {
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName("relaydesk-text-popup");
    }

protected:
    void mousePressEvent(QMouseEvent*) override { close(); }
    void keyPressEvent(QKeyEvent*) override { close(); }
};

}  // namespace

std::optional<std::string> PopupTopicText(std::string_view file, std::uint32_t id) {
    const auto lines = Lines(file);
    // The first pass reads every #define of the file, so a topic may use a name defined below it;
    // a name defined twice keeps its last number, and a define whose value is not a plain number
    // is ignored.
    std::map<std::string, std::uint32_t, std::less<>> names;
    for (std::string_view line : lines) {
        line = Trimmed(line);
        if (!StartsWithWord(line, "#define")) continue;
        std::string_view rest = Trimmed(line.substr(7));
        auto space = rest.find_first_of(" \t");
        if (space == std::string_view::npos) continue;
        if (auto number = Number(Trimmed(rest.substr(space)))) names[std::string(rest.substr(0, space))] = *number;
    }
    auto topicNumber = [&](std::string_view name) -> std::optional<std::uint32_t> {
        if (auto number = Number(name)) return number;
        auto found = names.find(name);
        if (found == names.end()) return std::nullopt;
        return found->second;
    };

    std::optional<std::string> text;
    for (std::string_view line : lines) {
        std::string_view trimmed = Trimmed(line);
        if (StartsWithWord(trimmed, ".topic")) {
            if (text) break;  // the wanted topic ends here
            // The topic's number or name is the first word; the rest of the line is ignored.
            std::string_view name = Trimmed(trimmed.substr(6));
            name = name.substr(0, name.find_first_of(" \t"));
            // The first topic whose number equals `id` is taken; emplace starts it empty, so a
            // matching topic without lines gives "" rather than nothing.
            if (topicNumber(name) == id) text.emplace();
            continue;
        }
        if (!text || StartsWithWord(trimmed, "#define")) continue;
        // Blank lines before the first text are skipped and later lines kept untrimmed, joined
        // with '\n': ".topic 5", "", "Hello", "", ".topic 6" builds "Hello\n", which the final
        // trim makes "Hello".
        if (!text->empty() || !trimmed.empty()) {
            if (!text->empty()) *text += '\n';
            *text += line;
        }
    }
    if (text) *text = std::string(Trimmed(*text));
    return text;
}

PopupFont ParsePopupFont(const char* text) {
    PopupFont font;
    if (text == nullptr) return font;
    std::vector<std::string_view> parts;
    std::string_view rest(text);
    for (;;) {
        auto comma = rest.find(',');
        parts.push_back(Trimmed(rest.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    // Splitting always yields at least one part, so parts[0] exists; the third part, the charset,
    // is never read.
    if (!parts[0].empty()) font.face = std::string(parts[0]);
    if (parts.size() > 1) {
        if (auto size = Number(parts[1]); size && *size > 0 && *size < 200) font.pointSize = static_cast<int>(*size);
    }
    if (parts.size() > 3) {
        std::string_view styles = parts[3];
        // "Tahoma, 9, , Bold Italic" gives Tahoma 9 point, bold and italic; a word such as
        // "bolder" sets nothing.
        while (!styles.empty()) {
            auto space = styles.find(' ');
            std::string_view word = styles.substr(0, space);
            font.bold |= StartsWithWord(word, "bold");
            font.italic |= StartsWithWord(word, "italic");
            font.underline |= StartsWithWord(word, "underline");
            if (space == std::string_view::npos) break;
            styles = Trimmed(styles.substr(space));
        }
    }
    return font;
}

WindowHandle ShowTextPopup(QWidget* owner, const std::string& text, const HH_POPUP& popup) {
    return ShowPopupWindow(owner, text::AnsiToQString(text), popup);
}

WindowHandle ShowPopupWindow(QWidget* owner, const QString& text, const HH_POPUP& popup) {
    auto* window = new TextPopupWindow(owner);
    window->setText(text);
    window->setTextFormat(Qt::PlainText);
    window->setWordWrap(true);
    window->setMaximumWidth(kWidestText);

    const PopupFont parsed = ParsePopupFont(popup.pszFont);
    QFont font(QString::fromStdString(parsed.face), parsed.pointSize);
    font.setBold(parsed.bold);
    font.setItalic(parsed.italic);
    font.setUnderline(parsed.underline);
    window->setFont(font);

    QPalette palette = window->palette();
    // Equal colours would hide the text, so then both fall back to black on pale yellow.
    const bool hidden = popup.clrForeground == popup.clrBackground;
    palette.setColor(QPalette::Window, popup.clrBackground == kDefaultColour || hidden
                                           ? QColor(255, 255, 225)
                                           : ColourOf(popup.clrBackground));
    palette.setColor(QPalette::WindowText, popup.clrForeground == kDefaultColour || hidden
                                               ? QColor(0, 0, 0)
                                               : ColourOf(popup.clrForeground));
    window->setPalette(palette);
    window->setAutoFillBackground(true);

    // A negative margin such as -1 gives kDefaultMargin; zero and positive values are used as they
    // are.
    auto margin = [](std::int32_t value) { return value < 0 ? kDefaultMargin : value; };
    window->setContentsMargins(margin(popup.rcMargins.left), margin(popup.rcMargins.top),
                               margin(popup.rcMargins.right), margin(popup.rcMargins.bottom));
    // Sizing before showing fits the window to the wrapped text, at most kWidestText wide.
    window->adjustSize();
    window->move(popup.pt.x, popup.pt.y);
    window->show();
    return static_cast<WindowHandle>(ui::HandleOf(window));
}

WindowHandle DisplayTextPopup(WindowHandle owner, const char* file, const HH_POPUP* popup) {
    if (popup == nullptr) return 0;
    QString text;
    if (file == nullptr) {
        if (popup->pszText == nullptr) return 0;
        text = text::AnsiToQString(popup->pszText);
    } else {
        // The text file is written in the help file's code page.
        const HelpFileArgument argument = ParseFileArgument(file);
        auto archive = ChmArchive::Open(argument.path);
        // A failure at any step leaves every later step empty and ends in 0; the topic part of the
        // argument is made UTF-8 before the archive resolves it.
        auto stored = archive ? archive->Resolve(ArgumentToUtf8(argument.topic)) : std::nullopt;
        auto content = stored ? archive->Read(*stored) : std::nullopt;
        auto topic = content ? PopupTopicText(DecodeToUtf8(*content, archive->Encoding()), popup->idString)
                             : std::nullopt;
        if (!topic) return 0;
        text = QString::fromStdString(*topic);
    }
    // An empty topic has nothing to show.
    if (text.trimmed().isEmpty()) return 0;
    return ShowPopupWindow(ui::WindowOf(static_cast<ui::WindowHandle>(owner)), text, *popup);
}

}  // namespace relaydesk::viewer
