// The Windows parser: the system's XmlLite reader, read node by node into the tree.
// The text is handed over as UTF-8 behind a byte-order mark, which decides its
// encoding (the declaration that named another one has already been used and taken
// out). Document types stay prohibited, as they are by default: none reaches the reader.
// mingw-w64 has the header but no import library: the reader is made through the
// entry point of xmllite.dll, loaded once. (NOMINMAX and WIN32_LEAN_AND_MEAN are defined
// for the whole build.)
#include <windows.h>

#include <objidl.h>
#include <shlwapi.h>
#include <xmllite.h>

#include <string>

#include "platform/xml/XmlParser.h"

namespace relaydesk::xml::detail {
namespace {

// Releases a COM object when it goes out of scope.
template <typename T>
class Released {
public:
    explicit Released(T* object = nullptr) : object_(object) {}
    ~Released() {
        if (object_) object_->Release();
    }
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;

    T* get() const { return object_; }
    T** out() { return &object_; }
    T* operator->() const { return object_; }

private:
    T* object_;
};

std::string toUtf8(const WCHAR* text, UINT length) {
    if (length == 0) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr, nullptr);
    return out;
}

std::string value(IXmlReader* reader) {
    const WCHAR* text = nullptr;
    UINT length = 0;
    if (FAILED(reader->GetValue(&text, &length))) return {};
    return toUtf8(text, length);
}

std::string qualifiedName(IXmlReader* reader) {
    const WCHAR* text = nullptr;
    UINT length = 0;
    if (FAILED(reader->GetQualifiedName(&text, &length))) return {};
    return toUtf8(text, length);
}

using CreateReader = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

CreateReader createReader() {
    static const CreateReader create = [] {
        HMODULE library = ::LoadLibraryW(L"xmllite.dll");
        return library ? reinterpret_cast<CreateReader>(
                             reinterpret_cast<void*>(::GetProcAddress(library, "CreateXmlReader")))
                       : nullptr;
    }();
    return create;
}

}  // namespace

bool Parse(std::string_view text, Tree& tree) {
    // Wine's reader stops on an assertion when given no text at all; nothing is no
    // document anyway.
    if (text.empty()) return false;
    std::string input = "\xEF\xBB\xBF";
    input += text;
    Released<IStream> stream(::SHCreateMemStream(reinterpret_cast<const BYTE*>(input.data()),
                                                 static_cast<UINT>(input.size())));
    Released<IXmlReader> reader;
    const CreateReader create = createReader();
    if (!stream.get() || !create ||
        FAILED(create(__uuidof(IXmlReader), reinterpret_cast<void**>(reader.out()), nullptr))) {
        return false;
    }
    // The tree is walked without recursion, so nesting needs no limit: the largest one
    // (the reader's default is 256 levels).
    reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
    reader->SetProperty(XmlReaderProperty_MaxElementDepth, 0x7FFFFFFF);
    if (FAILED(reader->SetInput(stream.get()))) return false;

    NodeData* parent = tree.Root();
    XmlNodeType type = XmlNodeType_None;
    HRESULT result = S_OK;
    while ((result = reader->Read(&type)) == S_OK) {
        switch (type) {
            case XmlNodeType_Element: {
                NodeData* element = tree.Append(parent, NodeKind::kElement, qualifiedName(reader.get()), {});
                if (!reader->IsEmptyElement()) parent = element;
                break;
            }
            case XmlNodeType_EndElement:
                if (parent == tree.Root()) return false;
                parent = parent->parent;
                break;
            case XmlNodeType_Text:
                tree.Append(parent, NodeKind::kText, {}, value(reader.get()));
                break;
            case XmlNodeType_CDATA:
                tree.Append(parent, NodeKind::kCData, {}, value(reader.get()));
                break;
            case XmlNodeType_Comment:
                tree.Append(parent, NodeKind::kComment, {}, value(reader.get()));
                break;
            case XmlNodeType_ProcessingInstruction:
                tree.Append(parent, NodeKind::kProcessingInstruction, qualifiedName(reader.get()),
                            value(reader.get()));
                break;
            default:  // white space between elements, a declaration the text no longer has
                break;
        }
    }
    // The end of the text with elements still open is not well-formed: Windows says so
    // with an error, Wine's reader ends as after a whole document.
    return result == S_FALSE && parent == tree.Root();
}

}  // namespace relaydesk::xml::detail
