; The Windows installer: makensis -INPUTCHARSET UTF8 -DIDENTITY=<identity.nsh> installer.nsi
; (the build's `installer` target does this). Everything that names the product comes from
; identity.nsh, which CMake writes from the configuration.
;
; Switches: /S silent; /ALLUSERS for every user of the machine (Program Files, HKLM; asks
; for elevation when not already elevated); /DESKTOPSHORTCUT adds the desktop shortcut in
; silent mode; /AUTOSTART starts Korvalis at sign-in (a Run value, HKCU or HKLM as the mode;
; a tick box on the finish page otherwise); /D=<folder> (last) another folder. Exit code 0 when installed, 2 when
; stopped (the message, shown unless silent, says why), 1 when the user cancelled.

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "${IDENTITY}"
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define UNINSTALLER "uninstall.exe"
; Programs started at sign-in: the current user's (HKCU) or every user's (HKLM).
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; Where the web-view runtime registers itself, machine-wide (32-bit view) or per user.
!define RUNTIME_KEY "SOFTWARE\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
; Microsoft's small bootstrapper, which fetches and installs the current runtime.
!define RUNTIME_BOOTSTRAPPER_URL "https://go.microsoft.com/fwlink/p/?LinkId=2124703"
!define RUNTIME_BOOTSTRAPPER "MicrosoftEdgeWebview2Setup.exe"
!define RUNTIME_BOOTSTRAPPER_MIN_BYTES 262144
!ifdef RUNTIME_SILENT
  !define RUNTIME_BOOTSTRAPPER_ARGS "/silent /install"
!else
  !define RUNTIME_BOOTSTRAPPER_ARGS "/install"
!endif
!define EXIT_STOPPED 2

; Authenticode (only when the build was given a certificate): the uninstaller is signed as soon
; as makensis has made it, before it is packed, so that the copy the installer writes is the
; signed one; the installer is signed once it is whole. "= 0": a failed signing fails the build.
; Before that, the PE checksum, which makensis leaves 0, once each file is final.
!uninstfinalize '${CHECKSUM_COMMAND}' = 0
!finalize '${CHECKSUM_COMMAND}' = 0
!ifdef SIGN_COMMAND
  !uninstfinalize '${SIGN_COMMAND}' = 0
  !finalize '${SIGN_COMMAND}' = 0
!endif
; The build keeps the uninstaller as packed, after its signing, for the tests that read it.
!uninstfinalize '${KEEP_UNINSTALLER}' = 0

Name "${PRODUCT_NAME}"
OutFile "${OUT_FILE}"
Icon "${ICON_FILE}"
UninstallIcon "${ICON_FILE}"
ShowInstDetails show
ShowUninstDetails show
BrandingText "${PRODUCT_NAME} ${VERSION}"
; NSIS writes sizes with a decimal point ("5.5 Mo"); the directory page says it in French.
SpaceTexts none

Var AllUsers          ; "1" in the all-users mode
Var OwnLocalAppData  ; the current user's %LOCALAPPDATA%, whatever the shell context
Var RuntimeVersion
Var ProgramRunning
Var Autostart         ; "1": start the program at sign-in (/AUTOSTART, or the finish page)
Var ModeText          ; for whom the welcome page says it installs
Var SizeText          ; the space needed, "5,5 Mo"

!define MUI_ICON "${ICON_FILE}"
!define MUI_UNICON "${ICON_FILE}"
; Our picture on the welcome and finish pages, drawn by the build from the logo.
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD_BITMAP}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
; Not NSIS's stock text, which speaks of updating system files without a restart: this
; installer writes only its own folder, for one user unless /ALLUSERS.
!define MUI_WELCOMEPAGE_TEXT "Ce programme va installer ${PRODUCT_NAME} ${VERSION} $ModeText.$\r$\n$\r$\nSi ${PRODUCT_NAME} est ouvert, fermez-le avant de continuer ; aucun redémarrage ne sera nécessaire.$\r$\n$\r$\nCliquez sur Suivant pour continuer."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_DIRECTORYPAGE_TEXT_TOP "Ceci installera ${PRODUCT_NAME} dans le dossier suivant (espace requis : $SizeText). Pour installer dans un autre dossier, cliquez sur Parcourir et choisissez un autre dossier. Cliquez sur Installer pour démarrer l'installation."
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!ifdef PROGRAM_EXE
  !define MUI_FINISHPAGE_RUN "$INSTDIR\korvalis.exe"
  ; The second tick box of the finish page: start at sign-in, ticked by /AUTOSTART.
  !define MUI_FINISHPAGE_SHOWREADME
  !define MUI_FINISHPAGE_SHOWREADME_TEXT "Démarrer ${PRODUCT_NAME} à l'ouverture de session"
  !define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
  !define MUI_FINISHPAGE_SHOWREADME_FUNCTION FinishAutostartTicked
  !define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShow
  !define MUI_PAGE_CUSTOMFUNCTION_LEAVE FinishLeave
!endif
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
; The option's name is short enough for the list; what it removes is said above it.
!define MUI_COMPONENTSPAGE_TEXT_TOP "Cochez « Supprimer aussi les données » pour effacer aussi de ce poste les données de ${PRODUCT_NAME} : la session du caissier et les cookies. Cliquez sur Désinstaller pour démarrer la désinstallation."
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "French"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_FRENCH} "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=${LANG_FRENCH} "CompanyName" "${PUBLISHER}"
; NSIS gives the uninstaller this same version resource, and its integrity check refuses any
; change made to it afterwards: the one description says what both files do, so that the
; uninstaller does not pass for an installer in Task Manager.
VIAddVersionKey /LANG=${LANG_FRENCH} "FileDescription" "Installation et désinstallation de ${PRODUCT_NAME}"
VIAddVersionKey /LANG=${LANG_FRENCH} "FileVersion" "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_FRENCH} "ProductVersion" "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_FRENCH} "LegalCopyright" "© ${PUBLISHER}"

; Shared by the installer and the uninstaller (whose functions need the "un." prefix).
!macro SHARED_FUNCTIONS prefix
  ; The mode decides the folder, the registry root and the shortcuts' folders; the user's
  ; own %LOCALAPPDATA% is read first, as the all-users context would change it.
  Function ${prefix}EnterMode
    SetShellVarContext current
    StrCpy $OwnLocalAppData $LOCALAPPDATA
    SetRegView 64
    ${If} $AllUsers == "1"
      SetShellVarContext all
    ${EndIf}
  FunctionEnd

  ; An all-users install writes to Program Files and HKLM: without an elevated token, run
  ; this same program again through the elevation prompt and hand back its exit code.
  Function ${prefix}ElevateIfNeeded
    ${If} $AllUsers != "1"
      Return
    ${EndIf}
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 == "Admin"
      Return
    ${EndIf}
    ${GetParameters} $1
    ; SHELLEXECUTEINFOW (x64 layout, 112 bytes); fMask SEE_MASK_NOCLOSEPROCESS|NOASYNC.
    System::Call '*(i 112, i 0x140, p $HWNDPARENT, w "runas", w "$EXEPATH", w "$1", p 0, i 1, i 0, p 0, p 0, p 0, p 0, i 0, i 0, p 0, p 0) p .r2'
    System::Call 'shell32::ShellExecuteExW(p r2) i .r3'
    ${If} $3 == 0
      System::Free $2
      MessageBox MB_ICONSTOP|MB_OK "L'installation pour tous les utilisateurs demande les droits d'administrateur, qui n'ont pas été accordés." /SD IDOK
      SetErrorLevel ${EXIT_STOPPED}
      Quit
    ${EndIf}
    System::Call '*$2(i, i, p, p, p, p, p, i, i, p, p, p, p, i, i, p, p .r4)'
    System::Free $2
    System::Call 'kernel32::WaitForSingleObject(p r4, i -1)'
    System::Call 'kernel32::GetExitCodeProcess(p r4, *i .r5)'
    System::Call 'kernel32::CloseHandle(p r4)'
    SetErrorLevel $5
    Quit
  FunctionEnd

  ; Sets $ProgramRunning to "1" when an executable of the installed program is running: Windows
  ; refuses to open a running image for writing, which is exactly what would make the
  ; replacement or removal of the files fail halfway.
  Function ${prefix}CheckRunning
    StrCpy $ProgramRunning "0"
    !insertmacro CHECK_IMAGE_FREE "$INSTDIR\korvalis.exe"
    !insertmacro CHECK_IMAGE_FREE "$INSTDIR\korvalis-support.exe"
  FunctionEnd

  Function ${prefix}RefuseIfRunning
    Call ${prefix}CheckRunning
    ${If} $ProgramRunning == "1"
      MessageBox MB_ICONSTOP|MB_OK "${PRODUCT_NAME} est en cours d'exécution. Fermez ${PRODUCT_NAME} (et korvalis-support), puis relancez cette opération." /SD IDOK
      SetErrorLevel ${EXIT_STOPPED}
      Quit
    ${EndIf}
  FunctionEnd
!macroend

!macro CHECK_IMAGE_FREE file
  ${If} ${FileExists} "${file}"
    ; GENERIC_WRITE, no sharing, OPEN_EXISTING
    System::Call 'kernel32::CreateFileW(w "${file}", i 0x40000000, i 0, p 0, i 3, i 0, p 0) p .r0 ?e'
    Pop $1
    ${If} $0 == -1
    ${AndIf} $1 == 32  ; ERROR_SHARING_VIOLATION
      StrCpy $ProgramRunning "1"
    ${ElseIf} $0 != -1
      System::Call 'kernel32::CloseHandle(p r0)'
    ${EndIf}
  ${EndIf}
!macroend

!insertmacro SHARED_FUNCTIONS ""
!insertmacro SHARED_FUNCTIONS "un."

; $RuntimeVersion gets the registered runtime's version, or "" when there is none.
Function ReadRuntimeVersion
  SetRegView 32
  ReadRegStr $RuntimeVersion HKLM "${RUNTIME_KEY}" "pv"
  SetRegView 64
  ${If} $RuntimeVersion == ""
  ${OrIf} $RuntimeVersion == "0.0.0.0"
    ReadRegStr $RuntimeVersion HKCU "${RUNTIME_KEY}" "pv"
  ${EndIf}
  ${If} $RuntimeVersion == "0.0.0.0"
    StrCpy $RuntimeVersion ""
  ${EndIf}
FunctionEnd

Function RuntimeMissing
  MessageBox MB_ICONSTOP|MB_OK "Le composant Microsoft Edge WebView2, nécessaire à ${PRODUCT_NAME}, n'est pas installé et n'a pas pu être installé : $0$\n$\nVérifiez la connexion à Internet, puis relancez l'installation. ${PRODUCT_NAME} n'a pas été installé." /SD IDOK
  SetErrorLevel ${EXIT_STOPPED}
  Quit
FunctionEnd

; Checks the downloaded bootstrapper ($1): $3 gets "" when it is a plausible executable whose
; Authenticode signature Windows trusts, otherwise what is wrong with it.
Function CheckBootstrapper
  StrCpy $3 ""
  ClearErrors
  FileOpen $4 "$1" r
  ${If} ${Errors}
    StrCpy $3 "est introuvable"
    Return
  ${EndIf}
  FileSeek $4 0 END $5
  FileSeek $4 0 SET
  FileReadByte $4 $6
  FileReadByte $4 $7
  FileClose $4
  ; The bootstrapper is well over a megabyte; an error page is a few kilobytes.
  ${If} $5 < ${RUNTIME_BOOTSTRAPPER_MIN_BYTES}
    StrCpy $3 "est trop petit pour être le programme d'installation ($5 octets)"
    Return
  ${EndIf}
  ${If} $6 != 77  ; "M"
  ${OrIf} $7 != 90  ; "Z"
    StrCpy $3 "n'est pas un programme"
    Return
  ${EndIf}
  ; WinVerifyTrust, WINTRUST_ACTION_GENERIC_VERIFY_V2, no UI, whole chain, x64 layouts:
  ; WINTRUST_FILE_INFO (32 bytes), WINTRUST_DATA (88 bytes, padding written out).
  System::Call '*(i 32, i 0, w "$1", p 0, p 0) p .r4'
  System::Call '*(i 88, i 0, p 0, p 0, i 2, i 0, i 1, i 0, p r4, i 0, i 0, p 0, p 0, i 0, i 0, p 0) p .r5'
  System::Call '*(&g16 "{00AAC56B-CD44-11d0-8CC2-00C04FC295EE}") p .r6'
  System::Call 'wintrust::WinVerifyTrust(p -1, p r6, p r5) i .r7'
  System::Free $6
  System::Free $5
  System::Free $4
  ${If} $7 != 0
    IntFmt $7 "0x%08X" $7
    StrCpy $3 "ne porte pas de signature valide (erreur $7)"
  ${EndIf}
FunctionEnd

; The program cannot start without the web-view runtime, so it is made present before
; anything of ours is written; on failure nothing has been written.
Function EnsureRuntime
  Call ReadRuntimeVersion
  ${If} $RuntimeVersion != ""
    DetailPrint "Microsoft Edge WebView2 $RuntimeVersion est installé."
    Return
  ${EndIf}
  DetailPrint "Téléchargement de Microsoft Edge WebView2…"
  InitPluginsDir
  StrCpy $1 "$PLUGINSDIR\${RUNTIME_BOOTSTRAPPER}"
  System::Call 'urlmon::URLDownloadToFileW(p 0, w "${RUNTIME_BOOTSTRAPPER_URL}", w r1, i 0, p 0) i .r2'
  ${If} $2 != 0
    IntFmt $2 "0x%08X" $2
    StrCpy $0 "le téléchargement a échoué (erreur $2)."
    Call RuntimeMissing
  ${EndIf}
  ; urlmon also "succeeds" with whatever answered: a proxy's error page, a captive portal's
  ; page, nothing at all. Only Microsoft's signed bootstrapper is run.
  Call CheckBootstrapper
  ${If} $3 != ""
    StrCpy $0 "le téléchargement de son programme d'installation a échoué : le fichier reçu $3 (un proxy ou un portail d'accès à Internet a pu répondre à la place de Microsoft)."
    Call RuntimeMissing
  ${EndIf}
  DetailPrint "Installation de Microsoft Edge WebView2…"
  ClearErrors
  ExecWait '"$1" ${RUNTIME_BOOTSTRAPPER_ARGS}' $2
  ${If} ${Errors}
    StrCpy $0 "son programme d'installation n'a pas pu être lancé."
    Call RuntimeMissing
  ${EndIf}
  Call ReadRuntimeVersion
  ${If} $RuntimeVersion == ""
    StrCpy $0 "son programme d'installation s'est terminé (code $2) sans l'installer."
    Call RuntimeMissing
  ${EndIf}
  DetailPrint "Microsoft Edge WebView2 $RuntimeVersion est installé."
FunctionEnd

!ifdef PROGRAM_EXE
; The Run value: under HKLM in the all-users mode, HKCU otherwise.
Function WriteAutostart
  ${If} $AllUsers == "1"
    WriteRegStr HKLM "${RUN_KEY}" "${PRODUCT_NAME}" '"$INSTDIR\korvalis.exe"'
  ${Else}
    WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT_NAME}" '"$INSTDIR\korvalis.exe"'
  ${EndIf}
FunctionEnd

Function FinishShow
  ${If} $Autostart == "1"
    ${NSD_Check} $mui.FinishPage.ShowReadme
  ${EndIf}
FunctionEnd

; Runs before the ticked boxes' actions: a box cleared on the page undoes /AUTOSTART.
Function FinishLeave
  ${NSD_GetState} $mui.FinishPage.ShowReadme $0
  ${If} $0 != ${BST_CHECKED}
  ${AndIf} $Autostart == "1"
    ${If} $AllUsers == "1"
      DeleteRegValue HKLM "${RUN_KEY}" "${PRODUCT_NAME}"
    ${Else}
      DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT_NAME}"
    ${EndIf}
  ${EndIf}
FunctionEnd

Function FinishAutostartTicked
  Call WriteAutostart
FunctionEnd
!endif

!macro WRITE_UNINSTALL_ENTRY root
  WriteRegStr ${root} "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr ${root} "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr ${root} "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr ${root} "${UNINSTALL_KEY}" "Comments" "${DESCRIPTION}"
  WriteRegStr ${root} "${UNINSTALL_KEY}" "DisplayIcon" "$0,0"
  WriteRegStr ${root} "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr ${root} "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr ${root} "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD ${root} "${UNINSTALL_KEY}" "EstimatedSize" $1
  WriteRegDWORD ${root} "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD ${root} "${UNINSTALL_KEY}" "NoRepair" 1
!macroend

Section "-${PRODUCT_NAME}" SectionProgram
  ; Korvalis may have been started while the pages were shown.
  Call RefuseIfRunning
  Call EnsureRuntime

  SetOutPath "$INSTDIR"
!ifdef PROGRAM_EXE
  File "/oname=korvalis.exe" "${PROGRAM_EXE}"
  StrCpy $0 "$INSTDIR\korvalis.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT_NAME}.lnk" "$INSTDIR\korvalis.exe" "" "$INSTDIR\korvalis.exe" 0 \
    "" "" "${DESCRIPTION}"
!else
  StrCpy $0 "$INSTDIR\${UNINSTALLER}"
!endif
  File "/oname=korvalis-support.exe" "${SUPPORT_EXE}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

!ifdef PROGRAM_EXE
  ${If} $Autostart == "1"
    Call WriteAutostart
  ${EndIf}
!endif

  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  ${If} $AllUsers == "1"
    !insertmacro WRITE_UNINSTALL_ENTRY HKLM
  ${Else}
    !insertmacro WRITE_UNINSTALL_ENTRY HKCU
  ${EndIf}
SectionEnd

Section /o "Raccourci sur le Bureau" SectionDesktop
!ifdef PROGRAM_EXE
  CreateShortCut "$DESKTOP\${PRODUCT_NAME}.lnk" "$INSTDIR\korvalis.exe" "" "$INSTDIR\korvalis.exe" 0 \
    "" "" "${DESCRIPTION}"
!endif
SectionEnd

Function .onInit
  StrCpy $AllUsers "0"
  StrCpy $Autostart "0"
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/ALLUSERS" $1
  ${IfNot} ${Errors}
    StrCpy $AllUsers "1"
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/DESKTOPSHORTCUT" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SectionDesktop}
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/AUTOSTART" $1
  ${IfNot} ${Errors}
    StrCpy $Autostart "1"
  ${EndIf}
  Call ElevateIfNeeded
  Call EnterMode
  ${If} $AllUsers == "1"
    StrCpy $ModeText "pour tous les utilisateurs de ce poste"
  ${Else}
    StrCpy $ModeText "pour votre compte seulement, dans votre dossier personnel, sans droits d'administrateur"
  ${EndIf}
  ; The program's section in Ko, written in Mo with one decimal and a decimal comma.
  SectionGetSize ${SectionProgram} $0
  IntOp $1 $0 / 1024
  IntOp $2 $0 % 1024
  IntOp $2 $2 * 10
  IntOp $2 $2 / 1024
  StrCpy $SizeText "$1,$2 Mo"
  ; /D= sets $INSTDIR before this runs; otherwise an installed copy is upgraded where it is.
  ${If} $INSTDIR == ""
    ${If} $AllUsers == "1"
      ReadRegStr $INSTDIR HKLM "${UNINSTALL_KEY}" "InstallLocation"
      ${If} $INSTDIR == ""
        StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT_NAME}"
      ${EndIf}
    ${Else}
      ReadRegStr $INSTDIR HKCU "${UNINSTALL_KEY}" "InstallLocation"
      ${If} $INSTDIR == ""
        StrCpy $INSTDIR "$OwnLocalAppData\Programs\${PRODUCT_NAME}"
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Call RefuseIfRunning
FunctionEnd

; The uninstaller knows its mode from where its entry is.
Function un.onInit
  SetRegView 64
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  StrCpy $AllUsers "0"
  ${If} $0 != ""
  ${AndIf} $0 == $INSTDIR
    StrCpy $AllUsers "1"
  ${EndIf}
  Call un.ElevateIfNeeded
  Call un.EnterMode
  Call un.RefuseIfRunning
FunctionEnd

Section "-un.${PRODUCT_NAME}"
  Call un.RefuseIfRunning
  Delete "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
  Delete "$DESKTOP\${PRODUCT_NAME}.lnk"
  Delete "$INSTDIR\korvalis.exe"
  Delete "$INSTDIR\korvalis-support.exe"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only if empty: anything the user put there stays.
  RMDir "$INSTDIR"
  ${If} $AllUsers == "1"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    DeleteRegValue HKLM "${RUN_KEY}" "${PRODUCT_NAME}"
  ${Else}
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT_NAME}"
    RMDir "$OwnLocalAppData\Programs"
  ${EndIf}
SectionEnd

; The web view's data (the cashier's session, cookies) outlives the program unless asked.
Section /o "un.Supprimer aussi les données" SectionRemoveData
  RMDir /r "$OwnLocalAppData\${IDENTIFIER}"
SectionEnd
