@echo off
rem Doravel's sample driver for Windows. Doravel starts it with two
rem arguments: the action keyword and the document's base name. It opens the
rem document in the program Windows has for its type, and for TXT2HTML first
rem writes an HTML copy beside the text. Copy it beside doravel.exe (or into a
rem folder on PATH) as DORSHOW.BAT, and make it yours.
rem
rem What it does not do: the TXT2BENGALI, TXT2GUJ, TXT2ROMAN and TXT2TAMIL
rem conversions (it opens the text instead, and says so), and SHOW_MyPICS
rem only opens the .mpx file with whatever program Windows has for it;
rem TXT2HTML leaves the text's blank lines out of its copy.
setlocal DisableDelayedExpansion
chcp 65001 >nul

if "%~2"=="" (
    echo usage: DORSHOW.BAT ACTION BASENAME
    exit /b 2
)
set "action=%~1"
rem Every use of the base name is quoted: names may hold & ^ ( ) and blanks.
set "base=%~2"
set "docs=c:\LocalMiKTeX 2.6\doc"

if /i "%action%"=="SHOW_DN" set "folder=dn" & set "ext=DN"
if /i "%action%"=="SHOW_IPS" set "folder=ips" & set "ext=IPS"
if /i "%action%"=="SHOW_ITX" set "folder=itx" & set "ext=itx"
if /i "%action%"=="SHOW_LATEX" set "folder=latex" & set "ext=tex"
if /i "%action%"=="SHOW_TEX" set "folder=tex" & set "ext=tex"
if /i "%action%"=="SHOW_MyPICS" set "folder=MyPics" & set "ext=mpx"
for %%a in (SHOW_TXT TXT2HTML TXT2BENGALI TXT2GUJ TXT2ROMAN TXT2TAMIL) do (
    if /i "%action%"=="%%a" set "folder=txt" & set "ext=txt"
)
if not defined folder (
    echo DORSHOW.BAT: unknown action: %action%
    exit /b 2
)

set "document=%docs%\%folder%\%base%.%ext%"
if not exist "%document%" (
    echo DORSHOW.BAT: no document "%base%.%ext%" in "%docs%\%folder%"
    pause
    exit /b 1
)

if /i "%action%"=="TXT2HTML" (
    call :to_html
rem The text inside <pre>, each line as it is but for & < >, which are
rem escaped. Blank lines are left out: for /f passes them over.
set "html=%docs%\%folder%\%base%.html"
> "%html%" (
    echo ^<!DOCTYPE html^>
    echo ^<html^>^<head^>^<meta charset="utf-8"^>^</head^>^<body^>^<pre^>
)
for /f "usebackq delims=" %%l in ("%document%") do (
    set "line=%%l"
    setlocal EnableDelayedExpansion
    set "line=!line:&=&amp;!"
    set "line=!line:<=&lt;!"
    set "line=!line:>=&gt;!"
    >> "!html!" echo(!line!
    endlocal
)
>> "%html%" echo ^</pre^>^</body^>^</html^>
exit /b 0
