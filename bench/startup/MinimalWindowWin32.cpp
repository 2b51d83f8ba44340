// The yardstick of the start-up benchmark on Windows: the least a Win32 program does to
// show a window. One top-level window of a registered class, shown, then the message
// loop. With --text it holds one line of text in Tahoma, so the program also loads a
// font and a control, as every window that says something must.
#include <windows.h>

#include <cstring>

namespace {

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
    const HINSTANCE instance = ::GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = "Minimal";
    ::RegisterClassA(&windowClass);
    const HWND window = ::CreateWindowExA(0, "Minimal", "Minimal", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                          329, 234, nullptr, nullptr, instance, nullptr);
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        const HWND label = ::CreateWindowExA(0, "STATIC", "Getting a list of upgrade files.", WS_CHILD | WS_VISIBLE,
                                             24, 104, 280, 20, window, nullptr, instance, nullptr);
        const HFONT font = ::CreateFontA(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Tahoma");
        ::SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    ::ShowWindow(window, SW_SHOWNORMAL);
    MSG message;
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    return 0;
}
