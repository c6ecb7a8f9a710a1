; Lumirack's Windows installer, built by scripts/package-windows with makensis:
;
;   makensis -INPUTCHARSET UTF8 -DVERSION=0.1.0 -DPROGRAM_DIR=<folder of the two .exe>
;            -DICON=<lumirack.ico> -DOUT_FILE=<setup.exe> lumirack.nsi
;
; For the current user without administrator rights (%LOCALAPPDATA%\Programs\Lumirack, the
; uninstall entry under HKCU); for all users (Program Files, HKLM) when run elevated. Options:
; /S silent, /CurrentUser or /AllUsers to choose, /DesktopShortcut for the desktop shortcut that
; is otherwise left out, /D=<folder> as last option for another folder. The uninstaller keeps the
; user's data folder, %LOCALAPPDATA%\Lumirack.

; A 64-bit installer for the 64-bit program: it runs where the program runs, and sees the
; 64-bit Program Files and registry as they are.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
; The LZMA dictionary covers both executables, which share most of their code.
SetCompressorDictSize 16

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumirack"
; Its presence beside lumirack.exe tells the program that it was installed, so that it keeps the
; user's files in %LOCALAPPDATA%\Lumirack instead of beside itself as a portable copy does.
!define UNINSTALLER "lumirack-uninstall.exe"
!define PUBLISHER "The Lumirack developers"
!define BROWSER_EMULATION_KEY \
  "Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION"

Name "Lumirack"
Caption "$(SetupCaption)"
UninstallCaption "$(UninstallCaption)"
OutFile "${OUT_FILE}"
BrandingText "Lumirack ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "Lumirack"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "Lumirack ${VERSION} Setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright 2026 ${PUBLISHER}"

Var AllUsers   ; 1: installed for all users (Program Files, HKLM)
Var DataDir    ; the user's data folder, named by the uninstaller

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\lumirack.exe"
!define MUI_UNCONFIRMPAGE_TEXT_TOP "$(KeptOnRemoval)"

!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one for systems in neither language; the installer and the
; uninstaller take Simplified Chinese on a system whose language is Chinese.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString SetupCaption ${LANG_ENGLISH} "Lumirack Setup"
LangString SetupCaption ${LANG_SIMPCHINESE} "Lumirack 安装"
LangString UninstallCaption ${LANG_ENGLISH} "Lumirack Uninstall"
LangString UninstallCaption ${LANG_SIMPCHINESE} "Lumirack 卸载"
LangString ProgramSection ${LANG_ENGLISH} "Lumirack (required)"
LangString ProgramSection ${LANG_SIMPCHINESE} "Lumirack（必需）"
LangString DesktopSection ${LANG_ENGLISH} "Desktop shortcut"
LangString DesktopSection ${LANG_SIMPCHINESE} "桌面快捷方式"
LangString ShortcutComment ${LANG_ENGLISH} \
  "Answer the join requests of your QQ groups automatically"
LangString ShortcutComment ${LANG_SIMPCHINESE} "按黑名单、白名单和答案自动处理QQ群的加群申请"
LangString NeedsAdmin ${LANG_ENGLISH} \
  "Installing or removing Lumirack for all users needs administrator rights: run this again as administrator."
LangString NeedsAdmin ${LANG_SIMPCHINESE} \
  "为所有用户安装或删除 Lumirack 需要管理员权限，请以管理员身份再次运行。"
LangString KeptOnRemoval ${LANG_ENGLISH} \
  "Lumirack will be removed from this computer. Your profiles, lists and run logs in $DataDir are kept."
LangString KeptOnRemoval ${LANG_SIMPCHINESE} \
  "将从这台电脑上删除 Lumirack。$DataDir 中的配置、名单和运行记录会保留。"
LangString DataKept ${LANG_ENGLISH} "Kept: your profiles, lists and run logs in $DataDir"
LangString DataKept ${LANG_SIMPCHINESE} "已保留：$DataDir 中的配置、名单和运行记录"

; $0: 1 when this process runs elevated (or as an administrator where there is no UAC), which
; the token tells; group membership would also count an administrator's unelevated process.
!macro CheckElevated
  StrCpy $0 0
  System::Call 'kernel32::GetCurrentProcess() p .r8'
  System::Call 'advapi32::OpenProcessToken(p r8, i 8, *p .r8) i .r9'  ; TOKEN_QUERY
  ${If} $9 != 0
    ; TokenElevation (20): one DWORD, nonzero when elevated.
    System::Call 'advapi32::GetTokenInformation(p r8, i 20, *i .r0, i 4, *i .r9) i .r9'
    ${If} $9 == 0
      StrCpy $0 0
    ${ElseIf} $0 != 0
      StrCpy $0 1
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r8)'
  ${EndIf}
!macroend

; $AllUsers from the elevation, unless /CurrentUser or /AllUsers says otherwise.
!macro ChooseInstallMode
  !insertmacro CheckElevated
  StrCpy $AllUsers $0
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/CurrentUser" $2
  ${IfNot} ${Errors}
    StrCpy $AllUsers 0
  ${EndIf}
  ClearErrors
  ${GetOptions} $1 "/AllUsers" $2
  ${IfNot} ${Errors}
    ${If} $0 != 1
      MessageBox MB_ICONSTOP "$(NeedsAdmin)" /SD IDOK
      SetErrorLevel 5
      Quit
    ${EndIf}
    StrCpy $AllUsers 1
  ${EndIf}
!macroend

Section "$(ProgramSection)" SectionProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${PROGRAM_DIR}/lumirack.exe"
  File "${PROGRAM_DIR}/lumirack-login.exe"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortCut "$SMPROGRAMS\Lumirack.lnk" "$INSTDIR\lumirack.exe" "" \
    "$INSTDIR\lumirack.exe" 0 SW_SHOWNORMAL "" "$(ShortcutComment)"

  ; SHCTX: HKLM for all users, HKCU for the current one.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Lumirack"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\lumirack.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "https://lumirack.org/"
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "$(DesktopSection)" SectionDesktop
  CreateShortCut "$DESKTOP\Lumirack.lnk" "$INSTDIR\lumirack.exe" "" \
    "$INSTDIR\lumirack.exe" 0 SW_SHOWNORMAL "" "$(ShortcutComment)"
SectionEnd

; After the sections, whose indexes it uses.
Function .onInit
  !insertmacro ChooseInstallMode
  ; /D= sets the folder before this runs.
  ${If} $AllUsers == 1
    SetShellVarContext all
    ${If} $INSTDIR == ""
      StrCpy $INSTDIR "$PROGRAMFILES\Lumirack"
    ${EndIf}
  ${Else}
    SetShellVarContext current
    ${If} $INSTDIR == ""
      StrCpy $INSTDIR "$LOCALAPPDATA\Programs\Lumirack"
    ${EndIf}
  ${EndIf}
  ClearErrors
  ${GetOptions} $1 "/DesktopShortcut" $2
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SectionDesktop}
  ${EndIf}
FunctionEnd

Function un.onInit
  ; The user's own folder, named before the context may turn to all users.
  SetShellVarContext current
  StrCpy $DataDir "$LOCALAPPDATA\Lumirack"
  ; Installed for all users when the machine's entry names this folder.
  StrCpy $AllUsers 0
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    StrCpy $AllUsers 1
    !insertmacro CheckElevated
    ${If} $0 != 1
      MessageBox MB_ICONSTOP "$(NeedsAdmin)" /SD IDOK
      SetErrorLevel 5
      Quit
    ${EndIf}
    SetShellVarContext all
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ; Only what the installer put here: a folder chosen with /D may hold other files.
  Delete "$INSTDIR\lumirack.exe"
  Delete "$INSTDIR\lumirack-login.exe"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\Lumirack.lnk"
  Delete "$DESKTOP\Lumirack.lnk"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ; The browser mode the login window sets for itself, for the current user.
  DeleteRegValue HKCU "${BROWSER_EMULATION_KEY}" "lumirack-login.exe"

  DetailPrint "$(DataKept)"
SectionEnd
