@echo off
rem Drop a BIG archive, or a game's data folder (the one that holds fifa.fat),
rem on this file: it is read once from end to end and checked, nothing is
rem written into it. Exit code 0: whole; 2: a problem was found (see the
rem messages, also in vestrak0.log beside this file).
setlocal
if "%~1"=="" goto usage
cd /d "%~dp0"
"%~dp0vestrak.exe" --verify "%~f1"
echo.
echo Exit code %errorlevel%.
pause
exit /b
:usage
echo Drop a BIG archive or a game's data folder on verify.cmd to check it.
pause
exit /b 1
