; Installer for the show folder. makensis is run by scripts/windows/package,
; which passes:
;   SHOW_DIR      the staged show folder (the same tree as the zip)
;   OUT_FILE      the installer to write
;   VERSION       the program's version
;   UNINSTALL_NSH a file of Delete/RMDir lines for every file of SHOW_DIR
;   ICON          the program's icon (.ico)

Unicode true
; The default x86 stub does not start on a 64-bit-only Windows (nor under a
; 64-bit-only Wine); the program is 64-bit anyway.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"

Name "VORKA"
OutFile "${OUT_FILE}"
; The program writes beside itself (Config, PRUEBAS, pruebas.txt): it must live
; where the host's own account can write, without administrator rights.
InstallDir "$LOCALAPPDATA\VORKA"
InstallDirRegKey HKCU "Software\VORKA" "InstallDir"
RequestExecutionLevel user
ShowInstDetails nevershow
ShowUninstDetails nevershow

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VORKA"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\PVORKA.exe"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Spanish"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=${LANG_SPANISH} "ProductName" "VORKA"
VIAddVersionKey /LANG=${LANG_SPANISH} "FileDescription" "Instalador de VORKA"
VIAddVersionKey /LANG=${LANG_SPANISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SPANISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SPANISH} "LegalCopyright" "VORKA"

Section "VORKA" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  File /r /x Config /x PRUEBAS "${SHOW_DIR}/*.*"

  ; The host's settings (the content server's password) survive a reinstall.
  SetOutPath "$INSTDIR\Config"
  SetOverwrite off
  File /r "${SHOW_DIR}/Config/*.*"
  SetOverwrite on
  CreateDirectory "$INSTDIR\PRUEBAS"

  ; Shortcuts start in the show folder, as the program expects.
  SetOutPath "$INSTDIR"
  CreateDirectory "$SMPROGRAMS\VORKA"
  CreateShortcut "$SMPROGRAMS\VORKA\VORKA.lnk" "$INSTDIR\PVORKA.exe"
  CreateShortcut "$SMPROGRAMS\VORKA\Desinstalar VORKA.lnk" "$INSTDIR\Desinstalar.exe"

  WriteUninstaller "$INSTDIR\Desinstalar.exe"
  WriteRegStr HKCU "Software\VORKA" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "VORKA"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\PVORKA.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Desinstalar.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Desinstalar.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes exactly the files the installer put there: the game's content
; (PRUEBAS), the host's settings (Config) and any picture the host added to
; Imagen stay.
Section "Uninstall"
  !include "${UNINSTALL_NSH}"
  Delete "$INSTDIR\Desinstalar.exe"
  RMDir "$INSTDIR\Imagen"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\VORKA\VORKA.lnk"
  Delete "$SMPROGRAMS\VORKA\Desinstalar VORKA.lnk"
  RMDir "$SMPROGRAMS\VORKA"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\VORKA"
SectionEnd
