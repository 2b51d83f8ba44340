// A Windows program with one window of a known client size, for the tests of the Wine
// display harness (before the wizard itself runs on Windows):
//   relaydesk-window-probe.exe WIDTH HEIGHT caption|popup EXITCODE
// opens a window titled "Relaydesk Window Probe" whose client area is WIDTH x HEIGHT
// pixels, white with a red 8x8 square in its top-left corner and a blue one in its
// bottom-right corner, and two progress bars at 40 of 100, the system's own drawing
// at (20, 40) and a smooth one at (20, 80), each 200 x 20; "caption" gives the window a
// caption and a border, "popup" a thin border only. It appends "click X Y" (client coordinates) for each left click and
// "key N" (the virtual-key code) for each key to the file RELAYDESK_DEMO_LOG names, and
// ends with EXITCODE once its window is closed.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

namespace {

void Log(const std::string& line) {
    char log[MAX_PATH * 4] = {};
    if (::GetEnvironmentVariableA("RELAYDESK_DEMO_LOG", log, sizeof log) > 0) {
        std::ofstream(log, std::ios::binary | std::ios::app) << line << '\n';
    }
}

void Fill(HDC dc, int left, int top, int size, COLORREF colour) {
    const RECT square{left, top, left + size, top + size};
    HBRUSH brush = ::CreateSolidBrush(colour);
    ::FillRect(dc, &square, brush);
    ::DeleteObject(brush);
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = ::BeginPaint(window, &paint);
            RECT client;
            ::GetClientRect(window, &client);
            ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
            Fill(dc, 0, 0, 8, RGB(255, 0, 0));
            Fill(dc, client.right - 8, client.bottom - 8, 8, RGB(0, 0, 255));
            ::EndPaint(window, &paint);
            return 0;
        }
        case WM_LBUTTONDOWN:
            Log("click " + std::to_string(static_cast<short>(LOWORD(lParam))) + " " +
                std::to_string(static_cast<short>(HIWORD(lParam))));
            return 0;
        case WM_KEYDOWN:
            Log("key " + std::to_string(static_cast<int>(wParam)));
            return 0;
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        default:
            return ::DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const bool caption = std::strcmp(argv[3], "caption") == 0;
    const int exitCode = std::atoi(argv[4]);

    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.lpszClassName = "RelaydeskWindowProbe";
    ::RegisterClassA(&windowClass);

    const DWORD style = caption ? WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU : WS_POPUP | WS_BORDER;
    RECT frame{0, 0, width, height};
    ::AdjustWindowRect(&frame, style, FALSE);
    HWND window = ::CreateWindowA("RelaydeskWindowProbe", "Relaydesk Window Probe", style, 100, 100,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    for (const auto& [top, smooth] : {std::pair{40, false}, std::pair{80, true}}) {
        HWND bar = ::CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE | (smooth ? PBS_SMOOTH : 0), 20,
                                     top, 200, 20, window, nullptr, windowClass.hInstance, nullptr);
        ::SendMessageA(bar, PBM_SETRANGE32, 0, 100);
        ::SendMessageA(bar, PBM_SETPOS, 40, 0);
    }
    ::ShowWindow(window, SW_SHOW);
    ::SetForegroundWindow(window);
    MSG message;
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    return exitCode;
}
