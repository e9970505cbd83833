; Installer of the Windows program, made by makensis at build time
; (cmake/VarnokWindowsPackage.cmake passes VERSION, SOURCE_DIR, ICON, OUTFILE,
; and COMPRESSOR).
; Installs for every user of the machine under Program Files, adds a
; Start-menu entry and an uninstaller listed among the installed programs.
; Installed over an earlier version, it first removes that one with the
; earlier version's own uninstaller, so that one entry and only the new files
; remain. /S installs silently; the uninstaller takes /S too.
; A 64-bit installer for the 64-bit programs: a system that cannot run them
; refuses it at once.
Target amd64-unicode
!ifndef COMPRESSOR
!define COMPRESSOR "/SOLID lzma"
!endif
SetCompressor ${COMPRESSOR}
ManifestDPIAware true

!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define NAME "Varnok Firmware Updater"
!define PROGRAM "VarnokFirmwareUpdater.exe"
!define UNINSTALLER "Uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VarnokFirmwareUpdater"

Name "${NAME}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\${NAME}"
; Writes under Program Files and HKLM for every user: its manifest asks for
; administrator rights (the programs themselves ask for none).
RequestExecutionLevel admin
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${NAME}"
VIAddVersionKey "CompanyName" "Varnok"
VIAddVersionKey "LegalCopyright" "Copyright Varnok"
VIAddVersionKey "FileDescription" "${NAME} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var previousLocation

Function .onInit
    ; A 64-bit program: its entry belongs in the system's 64-bit view, where
    ; the installed programs' list and the uninstaller look for it.
    SetRegView 64
    SetShellVarContext all
    ReadRegStr $previousLocation HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ; An upgrade goes where the installed version is, unless told otherwise (/D).
    ${If} $previousLocation != ""
    ${AndIf} $INSTDIR == "$PROGRAMFILES64\${NAME}"
        StrCpy $INSTDIR $previousLocation
    ${EndIf}
FunctionEnd

Section "Install"
    ; The installed version's uninstaller, run in place (_?=) so that it is
    ; waited for; it cannot remove itself then, which is done here.
    ${If} $previousLocation != ""
    ${AndIf} ${FileExists} "$previousLocation\${UNINSTALLER}"
        ExecWait '"$previousLocation\${UNINSTALLER}" /S _?=$previousLocation'
        Delete "$previousLocation\${UNINSTALLER}"
        RMDir "$previousLocation"
    ${EndIf}

    SetOutPath "$INSTDIR\licences"
    File "${SOURCE_DIR}\licences\*.txt"
    SetOutPath "$INSTDIR"
    File "${SOURCE_DIR}\*.exe"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    ; The shortcut starts the program in its own folder (the current output path).
    CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Varnok"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ; In kilobytes, as the installed programs' list shows it.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Uninstall"
    Delete "$SMPROGRAMS\${NAME}.lnk"
    Delete "$INSTDIR\licences\*.txt"
    RMDir "$INSTDIR\licences"
    Delete "$INSTDIR\*.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
