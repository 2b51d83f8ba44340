#pragma once
// HTMLHelp: the program's wrapper around the help engine. A caller creates an object,
// sets properties (at least CHMFile), calls one display method and lets the object go;
// the help window the engine opened lives on. The class reports every user-facing
// problem itself in a message box captioned "HTML Help Class" and hands no error back.
//
// Properties are pairs of accessors named as the property: `CHMFile(path)` sets,
// `CHMFile()` reads. Texts are ANSI byte strings, stored as given.
//
// Paths: a folder and a name are joined with "/"; both "/" and "\" count as folder
// separators when a path is taken apart.
#include <cstdint>
#include <string>

#include "platform/help/HelpEngine.h"
#include "platform/ui/UserInterface.h"
#include "platform/windows/WindowSystem.h"

namespace relaydesk::registry {
class RegistryStore;
}

namespace relaydesk::help {

// What an HTMLHelp object works with. Every pointer must outlive the object; the
// engine may be null, which stands for a system without a help engine: every engine
// call is then skipped.
struct HTMLHelpServices {
    helpengine::HelpEngine* engine = nullptr;
    ui::UserInterface* ui = nullptr;
    // The settings store that holds the machine's help-file list.
    registry::RegistryStore* registry = nullptr;
    // The folder of the running executable, without a trailing separator.
    std::string programDirectory;
    // Cursor position, what's-this mode and system menus; may be null (the cursor then
    // reads as 0, 0 and the window calls do nothing).
    windows::WindowSystem* windows = nullptr;
};

class HTMLHelp {
public:
    using Long = std::int32_t;

    explicit HTMLHelp(HTMLHelpServices services);

    // Methods, in the order a caller sees them.
    // Removes the jump-to-URL command from the system menu of a help window.
    void HHDeleteJumpURLSysMenu(Long HH_hWnd);
    void HHDisplayTopicURL(Long CallingForm);
    void HHDisplayTopicID(Long CallingForm);
    void HHDisplaySearch(Long CallingForm);
    void HHDisplayKeyword(Long CallingForm);
    void HHDisplayIndex(Long CallingForm);
    void HHDisplayContents(Long CallingForm);
    void HHDisplayALink(Long CallingForm);
    // Help-file list of the machine (HKEY_LOCAL_MACHINE "Software\Microsoft\Windows\HTML Help").
    void HHRegister(std::string& FileToRegister);
    void HHUnRegister(std::string& FileToUnRegister);
    bool HHCheckRegistry(const std::string& FileToCheck);  // always false; see HHRegFile*
    // Closes every help window of the process.
    void HHClose();
    // A text pop-up at the mouse cursor, owned by CallingForm; see the HHPopup* settings.
    void HHDisplayPopup(Long CallingForm);
    // Puts the form into what's-this mode.
    void HHInvokeWhatsThisHelp(Long CallingForm);
    // True when the help engine and the browser component reach the minimum versions
    // of the two codes.
    bool HHVerifyMinConfig(Long MinHHVersion, Long MinIEVersion);
    // Completes a bare name (registered folder, else the program's folder) and checks
    // that the file is there; the caller's variable receives the completed path.
    bool EnsureFileExists(std::string& FileToFind);
    std::string HHSetHelpFile(std::int16_t intSelHelpFile);

    // Properties.
    void HHWindow(std::string value) { hhWindow_ = std::move(value); }
    const std::string& HHWindow() const { return hhWindow_; }
    void HHTopicURL(std::string value) { hhTopicURL_ = std::move(value); }
    const std::string& HHTopicURL() const { return hhTopicURL_; }
    void HHTopicID(Long value) { hhTopicID_ = value; }
    Long HHTopicID() const { return hhTopicID_; }
    void HHMsgTitle(std::string value) { hhMsgTitle_ = std::move(value); }
    const std::string& HHMsgTitle() const { return hhMsgTitle_; }
    void HHMsgText(std::string value) { hhMsgText_ = std::move(value); }
    const std::string& HHMsgText() const { return hhMsgText_; }
    void HHKeyword(std::string value) { hhKeyword_ = std::move(value); }
    const std::string& HHKeyword() const { return hhKeyword_; }
    void HHDefaultURL(std::string value) { hhDefaultURL_ = std::move(value); }
    const std::string& HHDefaultURL() const { return hhDefaultURL_; }
    void HHALink(std::string value) { hhALink_ = std::move(value); }
    const std::string& HHALink() const { return hhALink_; }
    void CHMFile(std::string value) { chmFile_ = std::move(value); }
    const std::string& CHMFile() const { return chmFile_; }
    void HHShowOnTop(bool value) { hhShowOnTop_ = value; }
    bool HHShowOnTop() const { return hhShowOnTop_; }
    const std::string& HHRegFileName() const { return hhRegFileName_; }
    const std::string& HHRegFilePath() const { return hhRegFilePath_; }
    bool HHRegFileExists() const { return hhRegFileExists_; }

    // Pop-up settings (write-only, apart from HHPopupCustomColors).
    void HHPopupFile(std::string value) { popup_.file = std::move(value); }
    void HHPopupID(Long value) { popup_.id = value; }
    void HHPopupText(std::string value) { popup_.text = std::move(value); }
    void HHPopupType(Long value) { popup_.type = value; }
    void HHPopupTextColor(Long value) { popup_.textColor = value; }
    void HHPopupBackColor(Long value) { popup_.backColor = value; }
    void HHPopupCustomTextColor(Long value) { popup_.customTextColor = value; }
    void HHPopupCustomBackColor(Long value) { popup_.customBackColor = value; }
    void HHPopupCustomColors(bool value) { popup_.customColors = value; }
    bool HHPopupCustomColors() const { return popup_.customColors; }
    void HHPopupTextFont(std::string value) { popup_.textFont = std::move(value); }
    void HHPopupTextSize(std::string value) { popup_.textSize = std::move(value); }
    void HHPopupTextBold(bool value) { popup_.textBold = value; }
    void HHPopupTextItalic(bool value) { popup_.textItalic = value; }
    void HHPopupTextUnderline(bool value) { popup_.textUnderline = value; }

    // Help engine and browser component checks: each read looks again (the version
    // getters may show the checks' stop messages).
    bool HHInstalled();
    const std::string& HHVersion();
    const std::string& IEVersion();
    const std::string& HHFriendlyName();
    const std::string& IEFriendlyName();

    // The handle the last display call returned; warns and gives 0 when there is none.
    Long HHWndHandle();

private:
    // Pop-up settings, kept together; the style part is single-use.
    struct PopupSettings {
        std::string file;
        Long id = 0;
        std::string text;
        Long type = 0;
        Long textColor = 0, backColor = 0, customTextColor = 0, customBackColor = 0;
        bool customColors = false;
        std::string textFont, textSize;
        bool textBold = false, textItalic = false, textUnderline = false;
    };

    // The checks every display method makes: file name, existence (which may complete
    // CHMFile) and the owner rule. Gives false when the method must end; `owner`
    // receives the owner window otherwise.
    bool PrepareDisplay(const char* methodName, Long CallingForm, Long& owner);
    // CHMFile, with ">" + HHWindow when HHWindow is not blank.
    std::string FileArgument() const;
    bool HasWindow() const;
    // One engine call; skipped (answering nothing) when there is no engine.
    bool CallEngine(Long owner, const char* file, std::uint32_t command, helpengine::HelpData data,
                    Long& handle);
    void DisplayLookup(Long owner, std::uint32_t command, const std::string& names);

    // Engine and browser checks: set HHVersion / IEVersion from the registered file.
    void CheckHHControl();
    void CheckBrowserControl();
    // Shared course of the two: false (after its stop message) when the component is
    // not registered or not where registered; else `version` receives the file's.
    bool CheckComponent(const char* classKey, const std::string& notRegistered,
                        const std::string& notInPlace, std::string& version);
    void LookupHHFriendlyName();
    void LookupIEFriendlyName();
    bool RegistryKeyExists(const std::string& keyPath);
    bool IsValidPopupFile(const std::string& fileName);

    bool IsValidHelpFile(const std::string& fileName);
    void ShowStopMessage(const std::string& message);
    void ShowWarningMessage(const std::string& message);
    void ShowInfoMessage(const std::string& message);
    void ShowMessage(const std::string& message, int style);

    HTMLHelpServices services_;

    std::string chmFile_, hhWindow_, hhTopicURL_, hhKeyword_, hhALink_;
    std::string hhDefaultURL_, hhMsgText_, hhMsgTitle_;
    Long hhTopicID_ = 0;
    bool hhShowOnTop_ = false;
    Long hhWndHandle_ = 0;
    std::string hhRegFileName_, hhRegFilePath_;
    bool hhRegFileExists_ = false;
    PopupSettings popup_;
    bool hhInstalled_ = false;
    std::string hhVersion_, ieVersion_, hhFriendlyName_, ieFriendlyName_;
};

}  // namespace relaydesk::help
