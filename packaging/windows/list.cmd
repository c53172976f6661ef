@echo off
rem Drop a BIG archive, or a game's data folder (the one that holds fifa.fat),
rem on this file: it lists every file inside. The listing is also written into
rem <name>-list.txt, and the run's log into vestrak0.log, beside this file.
setlocal
if "%~1"=="" goto usage
cd /d "%~dp0"
"%~dp0vestrak.exe" -l "%~f1" "%~dp0%~n1-list.txt"
echo.
echo Exit code %errorlevel%. Listing: "%~dp0%~n1-list.txt"
pause
exit /b
:usage
echo Drop a BIG archive or a game's data folder on list.cmd to list what it holds.
pause
exit /b 1
