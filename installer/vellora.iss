; The Windows installer, compiled by Inno Setup 6 (ISCC.exe) in the Windows build; see
; installer/CMakeLists.txt, which passes the version, the program and its build stamp:
;   AppVersion         the program's version as printed ("1.0.0-beta.3")
;   AppNumericVersion  its three numbers ("1.0.0"), for the setup program's file version
;   ProgramFile        the built vellora.exe
;   OnnxRuntimeFile    ONNX Runtime's DLL, which the natural voice loads from beside the program
;   EspeakDataDir      espeak-ng's data folder, which the natural voice reads from beside it
;   BuildInfoFile      the build stamp that marks the copy as installed (build_info.json)
;   IconFile           the program's icon
;
; It installs for the current user only, without asking for elevation, into
; %LOCALAPPDATA%\Programs\Vellora. Run with /VERYSILENT /RESTARTAPPLICATIONS /NORESTART (as
; the program's own update does), it shows nothing, closes the running copies through the
; Restart Manager, starts again the ones that registered for a restart, and never restarts
; Windows. The uninstaller removes what was installed and leaves the user's settings and
; conversations (%LOCALAPPDATA%\Vellora) alone.
;
; ONNX Runtime's DLL needs the Visual C++ 2015-2022 runtime (x64, 14.40 or later). When the
; system has no such runtime, Setup downloads Microsoft's redistributable of that version,
; checks it against its pinned SHA-256 and runs it (it asks Windows for elevation itself).
; A download or run that fails is logged and the install goes on: the program then speaks
; in a Windows voice instead of the natural one.

#ifndef AppVersion
  #error AppVersion is not defined
#endif

; The folder is the one Windows gives a per-user install ({autopf} in this mode), named
; through the local application-data folder, which Wine's shell also knows.
[Setup]
AppId={{BAAC179F-A687-45DB-A830-D2AB1C80E278}
AppName=Vellora
AppVersion={#AppVersion}
AppVerName=Vellora {#AppVersion}
AppPublisher=The Vellora team
VersionInfoVersion={#AppNumericVersion}
VersionInfoProductTextVersion={#AppVersion}
VersionInfoDescription=Vellora Setup
PrivilegesRequired=lowest
ArchitecturesAllowed=x64compatible
ArchitecturesInstallIn64BitMode=x64compatible
DefaultDirName={localappdata}\Programs\Vellora
DisableProgramGroupPage=yes
CloseApplications=yes
RestartApplications=yes
OutputBaseFilename=Vellora-Setup-{#AppVersion}
SetupIconFile={#IconFile}
UninstallDisplayIcon={app}\vellora.exe
UninstallDisplayName=Vellora
Compression=lzma2
SolidCompression=yes
WizardStyle=modern
SetupLogging=yes

[Files]
Source: "{#ProgramFile}"; DestDir: "{app}"; Flags: ignoreversion
Source: "{#BuildInfoFile}"; DestDir: "{app}"; Flags: ignoreversion
Source: "{#OnnxRuntimeFile}"; DestDir: "{app}"; Flags: ignoreversion
Source: "{#EspeakDataDir}\*"; DestDir: "{app}\espeak-ng-data"; Flags: ignoreversion recursesubdirs createallsubdirs

[Icons]
Name: "{autoprograms}\Vellora"; Filename: "{app}\vellora.exe"

[Run]
Filename: "{app}\vellora.exe"; Description: "Start Vellora"; Flags: nowait postinstall skipifsilent

[Code]
const
  // Microsoft's Visual C++ 2015-2022 redistributable (x64) 14.40.33810.0, at its versioned
  // address (which names the file's digest), and the SHA-256 it must have.
  VCRuntimeUrl = 'https://download.visualstudio.microsoft.com/download/pr/1754ea58-11a6-44ab-a262-696e194ce543/3642E3F95D50CC193E4B5A0B0FFBF7FE2C08801517758B4C8AEB7105A091208A/VC_redist.x64.exe';
  VCRuntimeSha256 = '3642e3f95d50cc193e4b5a0b0ffbf7fe2c08801517758b4c8aeb7105a091208a';
  // 14.40 as the high half of a file version.
  VCRuntimeLeast = $000E0028;

// Whether the 64-bit system folder holds the runtime's four DLLs that ONNX Runtime imports,
// msvcp140.dll at 14.40 or later.
function VCRuntimePresent: Boolean;
var
  VersionMS, VersionLS: Cardinal;
begin
  Result := FileExists(ExpandConstant('{sys}\vcruntime140.dll')) and
    FileExists(ExpandConstant('{sys}\vcruntime140_1.dll')) and
    FileExists(ExpandConstant('{sys}\msvcp140_1.dll')) and
    GetVersionNumbers(ExpandConstant('{sys}\msvcp140.dll'), VersionMS, VersionLS) and
    (VersionMS >= VCRuntimeLeast);
end;

procedure BringVCRuntime;
var
  Redist: String;
  ResultCode: Integer;
begin
  if VCRuntimePresent then begin
    Log('Visual C++ runtime: present');
    exit;
  end;
  Log('Visual C++ runtime: missing; downloading ' + VCRuntimeUrl);
  try
    DownloadTemporaryFile(VCRuntimeUrl, 'vc_redist.x64.exe', VCRuntimeSha256, nil);
  except
    Log('Visual C++ runtime: not downloaded: ' + GetExceptionMessage);
    exit;
  end;
  Redist := ExpandConstant('{tmp}\vc_redist.x64.exe');
  if not Exec(Redist, '/install /quiet /norestart', '', SW_SHOW, ewWaitUntilTerminated, ResultCode) then begin
    Log('Visual C++ runtime: could not start its installer: ' + SysErrorMessage(ResultCode));
    exit;
  end;
  // 0 installed, 3010 installed and wants a restart, 1638 a newer one is there already.
  if (ResultCode = 0) or (ResultCode = 3010) or (ResultCode = 1638) then
    Log('Visual C++ runtime: installed (' + IntToStr(ResultCode) + ')')
  else
    Log('Visual C++ runtime: its installer ended with ' + IntToStr(ResultCode));
end;

function PrepareToInstall(var NeedsRestart: Boolean): String;
begin
  BringVCRuntime;
  Result := '';
end;
