; Marlox-<version>-x64-setup.exe: installs the programs of the build's install folder into the
; 64-bit Program Files for every user of the machine, registers the Explorer extension with
; Tethra64.exe, lets Marlox.exe claim its file types, and leaves an uninstaller that takes all of
; it away again. Made by makensis from cmake/build-packages.cmake, which passes:
;   MARLOX_VERSION   the build number of resources/VersionNo.ini
;   MARLOX_OUTFILE   the setup program to write
;   MARLOX_FILES     the generated list of the install folder's files (files.nsh)
;   MARLOX_LICENSE   license.txt as UTF-8 with a signature, which the licence page needs
;   MARLOX_ICON      the program's icon
; The script is UTF-8; makensis is told so on its command line.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel admin

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh

!define PRODUCT "Marlox"
!define PUBLISHER "Marlox 개발자"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Marlox"
!define SETTINGS_KEY "SOFTWARE\Marlox"
!define UNINSTALLER "Uninstall.exe"
; The Explorer extension's class and the handler keys its registration script writes; the
; uninstaller takes them away itself when the extension could not unregister itself.
!define EXTENSION_CLSID "{5397C38F-7884-46C5-B635-69B2177E02C4}"

Name "${PRODUCT}"
OutFile "${MARLOX_OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; Installing again goes where the last installation went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} #${MARLOX_VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "0.0.0.${MARLOX_VERSION}"
VIAddVersionKey /LANG=1042 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1042 "ProductVersion" "${MARLOX_VERSION}"
VIAddVersionKey /LANG=1042 "FileVersion" "${MARLOX_VERSION}"
VIAddVersionKey /LANG=1042 "FileDescription" "${PRODUCT} 설치 프로그램"
VIAddVersionKey /LANG=1042 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1042 "LegalCopyright" "Copyright (C) ${PUBLISHER}"

!define MUI_ICON "${MARLOX_ICON}"
!define MUI_UNICON "${MARLOX_ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\Marlox.exe"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${MARLOX_LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

UninstPage custom un.ConfirmPageShow un.ConfirmPageLeave
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "Korean"

; Files that could not be written because a program holds them (Explorer keeps the extension
; loaded), one a line; they are put in place when Windows starts again.
Var ReplacedOnRestart
; The uninstaller's check box: also remove the user's settings.
Var RemoveSettings
Var RemoveSettingsBox

; One file of the install folder. A file that is in use is written beside its place under a
; temporary name and renamed over it when Windows starts again.
!macro MarloxInstallFile SOURCE TARGET
  ClearErrors
  File "/oname=$INSTDIR\${TARGET}" "${SOURCE}"
  ${If} ${Errors}
    GetTempFileName $R9 "$INSTDIR"
    File "/oname=$R9" "${SOURCE}"
    Rename /REBOOTOK "$R9" "$INSTDIR\${TARGET}"
    DetailPrint "사용 중이어서 다시 시작할 때 바뀝니다: ${TARGET}"
    StrCpy $ReplacedOnRestart "$ReplacedOnRestart${TARGET}$\r$\n"
  ${EndIf}
!macroend

; A folder of ours that is empty now, or, when some file goes only at the next start, then.
!macro MarloxRemoveFolder FOLDER
  ${If} ${RebootFlag}
    RMDir /REBOOTOK "${FOLDER}"
  ${Else}
    RMDir "${FOLDER}"
  ${EndIf}
!macroend

!include "${MARLOX_FILES}"

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Marlox" SecMarlox
  SectionIn RO
  SetOutPath "$INSTDIR"
  ; A file in use is never a reason to stop: it is replaced at the next start.
  SetOverwrite try
  !insertmacro MARLOX_INSTALL_FILES
  SetOverwrite on

  ; The uninstaller and its entry come first, so that whatever follows can be undone from
  ; Settings > Apps.
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${MARLOX_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Marlox.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  ; The Explorer extension. Tethra64.exe tells nothing through its exit code, so the class key it
  ; writes is what says whether it worked.
  DetailPrint "탐색기 메뉴를 등록합니다."
  ExecWait '"$INSTDIR\Tethra64.exe" /s "$INSTDIR\MXShell64.dll"'
  ClearErrors
  ReadRegStr $0 HKLM "Software\Classes\CLSID\${EXTENSION_CLSID}\InprocServer32" ""
  ${If} $0 != "$INSTDIR\MXShell64.dll"
    DetailPrint "탐색기 메뉴를 등록하지 못했습니다."
    MessageBox MB_OK|MB_ICONEXCLAMATION "탐색기 메뉴를 등록하지 못했습니다.$\r$\nMarlox는 설치되었지만 탐색기의 오른쪽 단추 메뉴에는 나오지 않습니다." /SD IDOK
    SetErrorLevel 2
  ${EndIf}

  ; File types: a silent installation claims only the types no other program has; otherwise
  ; the user chooses them in the settings dialog.
  ${If} ${Silent}
    DetailPrint "다른 프로그램이 쓰지 않는 압축 파일 형식을 Marlox에 연결합니다."
    ExecWait '"$INSTDIR\Marlox.exe" /regdefault' $0
  ${Else}
    DetailPrint "연결할 파일 형식을 고릅니다."
    ExecWait '"$INSTDIR\Marlox.exe" /setup' $0
  ${EndIf}
  ${If} $0 != 0
    DetailPrint "파일 형식을 연결하지 못했습니다 ($0)."
  ${EndIf}

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Marlox.exe" "" "$INSTDIR\Marlox.exe" 0

  ${If} $ReplacedOnRestart != ""
    MessageBox MB_OK|MB_ICONINFORMATION "다음 파일은 탐색기 등이 사용하고 있어서 컴퓨터를 다시 시작할 때 새 파일로 바뀝니다.$\r$\n$\r$\n$ReplacedOnRestart" /SD IDOK
  ${EndIf}
SectionEnd

; A silent installation that needs a restart says so the way installers do: exit code 3010.
Function .onInstSuccess
  GetErrorLevel $0
  ${If} ${RebootFlag}
  ${AndIf} ${Silent}
  ${AndIf} $0 != 2
    SetErrorLevel 3010
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
  StrCpy $RemoveSettings ${BST_UNCHECKED}
FunctionEnd

; What the uninstaller will do, and whether the user's settings go too (they stay unless the box
; is ticked; a silent uninstallation never shows it and keeps them).
Function un.ConfirmPageShow
  !insertmacro MUI_HEADER_TEXT "${PRODUCT} 제거" "이 컴퓨터에서 ${PRODUCT}를 제거합니다."
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 36u "다음 폴더에서 ${PRODUCT}를 제거합니다. 탐색기 메뉴가 없어지고, ${PRODUCT}에 연결된 파일 형식은 설치하기 전에 쓰던 프로그램으로 돌아갑니다."
  Pop $0
  ${NSD_CreateText} 0 40u 100% 12u "$INSTDIR"
  Pop $0
  SendMessage $0 ${EM_SETREADONLY} 1 0
  ${NSD_CreateCheckbox} 0 64u 100% 12u "내 설정도 지우기 (창 크기와 위치, 탐색기 메뉴 설정 등)"
  Pop $RemoveSettingsBox
  ${NSD_SetState} $RemoveSettingsBox $RemoveSettings
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:제거(&U)"
  nsDialogs::Show
FunctionEnd

Function un.ConfirmPageLeave
  ${NSD_GetState} $RemoveSettingsBox $RemoveSettings
FunctionEnd

Section "Uninstall"
  ; Every file type goes back to the program it belonged to, while Marlox.exe is still there.
  DetailPrint "연결된 파일 형식을 되돌립니다."
  ExecWait '"$INSTDIR\Marlox.exe" /unregall'
  DetailPrint "탐색기 메뉴를 없앱니다."
  ExecWait '"$INSTDIR\Tethra64.exe" /u /s "$INSTDIR\MXShell64.dll"'
  ; An extension that could not unregister itself (a damaged or missing DLL) still leaves
  ; nothing of ours behind: its class and handler keys go here.
  ClearErrors
  EnumRegKey $0 HKLM "Software\Classes\CLSID\${EXTENSION_CLSID}" 0
  ${IfNot} ${Errors}
    DetailPrint "탐색기 메뉴의 등록 정보를 직접 지웁니다."
    DeleteRegKey HKLM "Software\Classes\CLSID\${EXTENSION_CLSID}"
    DeleteRegKey HKLM "Software\Classes\*\ShellEx\ContextMenuHandlers\MXContext"
    DeleteRegKey HKLM "Software\Classes\Directory\ShellEx\ContextMenuHandlers\MXContext"
    DeleteRegKey HKLM "Software\Classes\Directory\ShellEx\DragDropHandlers\MXContext"
    DeleteRegKey HKLM "Software\Classes\Drive\ShellEx\ContextMenuHandlers\MXContext"
    DeleteRegKey HKLM "Software\Classes\Drive\ShellEx\DragDropHandlers\MXContext"
    DeleteRegKey HKLM "Software\Classes\Directory\Background\ShellEx\ContextMenuHandlers\MXContext"
  ${EndIf}

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ; Files still in use go when Windows starts again; files the user put here stay.
  !insertmacro MARLOX_REMOVE_FILES
  Delete /REBOOTOK "$INSTDIR\${UNINSTALLER}"
  !insertmacro MarloxRemoveFolder "$INSTDIR"

  ${If} $RemoveSettings == ${BST_CHECKED}
    DeleteRegKey HKCU "${SETTINGS_KEY}"
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

Function un.onUninstSuccess
  ${If} ${RebootFlag}
  ${AndIf} ${Silent}
    SetErrorLevel 3010
  ${EndIf}
FunctionEnd
