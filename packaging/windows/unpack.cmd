@echo off
rem Drop a BIG archive, or a game's data folder (the one that holds fifa.fat),
rem on this file: every file inside is extracted into the folder
rem <name>-unpacked beside this file. The archive itself is not changed.
setlocal
if "%~1"=="" goto usage
cd /d "%~dp0"
if exist "%~f1\" (
  set operation=-depackfs
) else (
  set operation=-depackbig
)
"%~dp0vestrak.exe" %operation% "%~f1" "%~dp0%~n1-unpacked"
echo.
echo Exit code %errorlevel%. Files: "%~dp0%~n1-unpacked"
pause
exit /b
:usage
echo Drop a BIG archive or a game's data folder on unpack.cmd to extract every file.
pause
exit /b 1
