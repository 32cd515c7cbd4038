@echo off
rem Doravel's sample driver for Windows. Doravel starts it with two
rem arguments: the action keyword and the document's base name. Copy it
rem beside doravel.exe (or into a folder on PATH) as DORSHOW.BAT, and make it
rem yours.
rem
rem What it does:
rem   SHOW_TXT     opens the text with the program Windows has for it
rem   TXT2HTML     writes an HTML copy of the text, every line kept and
rem                & < > escaped, into a folder of its own in C:\tmp, and
rem                opens that
rem   SHOW_LATEX   typesets the document with latexmk -pdf, opens the PDF
rem   SHOW_TEX     typesets it with pdftex, opens the PDF
rem   SHOW_DN      turns Velthuis Devanagari into TeX with devnag, typesets
rem                it with latexmk -pdf, opens the PDF
rem   SHOW_MyPICS  draws the MetaPost picture with mpost, opens the SVG
rem The TeX tools come from your TeX distribution and must be on PATH.
rem What it does not do: SHOW_ITX and SHOW_IPS (ITRANS input) and the
rem TXT2BENGALI, TXT2GUJ, TXT2ROMAN and TXT2TAMIL conversions; it says so
rem and ends with status 3.
rem
rem TeX and MetaPost work on a copy of the document, out.tex or out.mp in
rem C:\tmp (where "Delete Table of Contents" removes out.toc), one run at a
rem time; your own file is never written. Each run's results stay in a
rem folder of their own, C:\tmp\DORSHOW-NNNN.
setlocal EnableExtensions DisableDelayedExpansion
chcp 65001 >nul

if "%~2"=="" (
    echo usage: DORSHOW.BAT ACTION BASENAME
    exit /b 2
)
set "action=%~1"
rem Every use of the base name is quoted: names may hold & ^ ( ) and blanks.
set "base=%~2"
set "docs=c:\LocalMiKTeX 2.6\doc"
set "scratch=C:\tmp"

set "folder="
if /i "%action%"=="SHOW_DN" (set "folder=dn" & set "ext=DN")
if /i "%action%"=="SHOW_IPS" (set "folder=ips" & set "ext=IPS")
if /i "%action%"=="SHOW_ITX" (set "folder=itx" & set "ext=itx")
if /i "%action%"=="SHOW_LATEX" (set "folder=latex" & set "ext=tex")
if /i "%action%"=="SHOW_TEX" (set "folder=tex" & set "ext=tex")
if /i "%action%"=="SHOW_MyPICS" (set "folder=MyPics" & set "ext=mpx")
for %%a in (SHOW_TXT TXT2HTML TXT2BENGALI TXT2GUJ TXT2ROMAN TXT2TAMIL) do (
    if /i "%action%"=="%%a" (set "folder=txt" & set "ext=txt")
)
if not defined folder (
    echo DORSHOW.BAT: unknown action: %action%
    exit /b 2
)
if /i "%action%"=="SHOW_ITX" goto :no_itrans
if /i "%action%"=="SHOW_IPS" goto :no_itrans
if /i "%action%"=="TXT2BENGALI" goto :no_conversion
if /i "%action%"=="TXT2GUJ" goto :no_conversion
if /i "%action%"=="TXT2ROMAN" goto :no_conversion
if /i "%action%"=="TXT2TAMIL" goto :no_conversion

rem Windows finds the document whatever the letter case of its name.
set "document=%docs%\%folder%\%base%.%ext%"
if not exist "%document%" (
    echo DORSHOW.BAT: no document "%base%.%ext%" in "%docs%\%folder%"
    exit /b 1
)

if /i "%action%"=="SHOW_TXT" (
    start "" "%document%"
    exit /b
)
if /i "%action%"=="TXT2HTML" goto :to_html
if /i "%action%"=="SHOW_LATEX" goto :show_latex
if /i "%action%"=="SHOW_TEX" goto :show_tex
if /i "%action%"=="SHOW_DN" goto :show_dn
if /i "%action%"=="SHOW_MyPICS" goto :show_picture
exit /b 2

:no_itrans
echo DORSHOW.BAT: this sample driver does not do %action%: its documents are ITRANS input, which needs the ITRANS preprocessor before TeX can typeset it. Add that step to your own copy of the driver.
exit /b 3

:no_conversion
echo DORSHOW.BAT: this sample driver does not do %action%: it does not know which romanisation your texts use, and a converter that guesses gets letters wrong. Add your converter to your own copy of the driver.
exit /b 3

:to_html
call :new_run
if errorlevel 1 exit /b 1
set "html=%run%\%base%.html"
> "%html%" echo ^<!DOCTYPE html^>
>> "%html%" echo ^<html^>^<head^>^<meta charset="utf-8"^>^</head^>^<body^>^<pre^>
rem findstr /n numbers every line, blank ones too, so that for /f passes
rem none over; the number and its colon are cut off again.
for /f "delims=" %%l in ('findstr /n "^" "%document%"') do (
    set "line=%%l"
    setlocal EnableDelayedExpansion
    set "line=!line:*:=!"
    if defined line (
        set "line=!line:&=&amp;!"
        set "line=!line:<=&lt;!"
        set "line=!line:>=&gt;!"
    )
    >> "!html!" echo(!line!
    endlocal
)
>> "%html%" echo ^</pre^>^</body^>^</html^>
start "" "%html%"
exit /b

:show_latex
call :need latexmk
if errorlevel 1 exit /b 4
call :new_run
if errorlevel 1 exit /b 1
call :typeset out.tex latexmk -pdf -interaction=nonstopmode -halt-on-error -file-line-error -jobname=out out.tex
if errorlevel 1 exit /b 1
goto :open_pdf

:show_tex
call :need pdftex
if errorlevel 1 exit /b 4
call :new_run
if errorlevel 1 exit /b 1
call :typeset out.tex pdftex -interaction=nonstopmode -halt-on-error -file-line-error -jobname=out out.tex
if errorlevel 1 exit /b 1
goto :open_pdf

:show_dn
call :need devnag
if errorlevel 1 exit /b 4
call :need latexmk
if errorlevel 1 exit /b 4
call :new_run
if errorlevel 1 exit /b 1
call :typeset out.dn devnag out.dn out.tex
if errorlevel 1 exit /b 1
call :typeset - latexmk -pdf -interaction=nonstopmode -halt-on-error -file-line-error -jobname=out out.tex
if errorlevel 1 exit /b 1
goto :open_pdf

:show_picture
call :need mpost
if errorlevel 1 exit /b 4
call :new_run
if errorlevel 1 exit /b 1
rem Never under its own name: mpost writes over a file whose name ends in .mpx.
> "%scratch%\DORSHOW-picture.mp" echo outputformat := "svg";
>> "%scratch%\DORSHOW-picture.mp" echo outputtemplate := "%%j-%%c.svg";
>> "%scratch%\DORSHOW-picture.mp" echo input out.mp;
call :typeset out.mp mpost -interaction=nonstopmode -halt-on-error -file-line-error -jobname=out DORSHOW-picture.mp
if errorlevel 1 exit /b 1
if not exist "%scratch%\out-1.svg" (
    echo DORSHOW.BAT: mpost drew no picture from "%document%"
    exit /b 1
)
copy /y "%scratch%\out-1.svg" "%run%\%base%-1.svg" >nul
start "" "%run%\%base%-1.svg"
exit /b

:open_pdf
if not exist "%scratch%\out.pdf" exit /b 1
copy /y "%scratch%\out.pdf" "%run%\%base%.pdf" >nul
start "" "%run%\%base%.pdf"
exit /b

rem A folder of this run's own for its results: %run%.
:new_run
if not exist "%scratch%\" mkdir "%scratch%"
if not exist "%scratch%\" exit /b 1
:new_run_again
set "run=%scratch%\DORSHOW-%RANDOM%%RANDOM%"
if exist "%run%" goto :new_run_again
mkdir "%run%"
if not exist "%run%\" exit /b 1
exit /b 0

rem Says which tool is missing: %1.
:need
for %%t in ("%~1.exe" "%~1.bat" "%~1.cmd") do if not "%%~$PATH:t"=="" exit /b 0
echo DORSHOW.BAT: %action% needs %~1, which is not on PATH: install your TeX distribution's %~1, or add its folder to PATH.
exit /b 4

rem Runs the rest of the line in C:\tmp, one run at a time: the first run to
rem open the lock file has it, the others wait for it (two minutes at the
rem most). With %1 not "-", the document is first copied there under that
rem name. On an error it names the document and the log, and ends with
rem status 1.
:typeset
set "waited=0"
:typeset_again
set "typeset_status="
2>nul (
    9>"%scratch%\.DORSHOW.lock" call :run_in_scratch %*
)
if defined typeset_status exit /b %typeset_status%
set /a "waited+=1"
if %waited% geq 120 (
    echo DORSHOW.BAT: another run still holds "%scratch%\.DORSHOW.lock"; try again when it has ended.
    exit /b 1
)
timeout /t 1 /nobreak >nul 2>&1
goto :typeset_again

:run_in_scratch
del /q "%scratch%\out.pdf" "%scratch%\out-1.svg" "%scratch%\out.log" 2>nul
set "copy=%~1"
if not "%copy%"=="-" copy /y "%document%" "%scratch%\%copy%" >nul
if "%copy%"=="-" set "copy=out.tex"
shift
pushd "%scratch%"
call %1 %2 %3 %4 %5 %6 %7 %8 %9 > "%run%\%~1.log" 2>&1
set "typeset_status=%errorlevel%"
popd
if "%typeset_status%"=="0" exit /b 0
set "typeset_status=1"
echo DORSHOW.BAT: %~1 stopped on an error in "%document%":
if exist "%scratch%\out.log" (
    copy /y "%scratch%\out.log" "%run%\out.log" >nul
    for /f "tokens=1,* delims=:" %%a in ('findstr /r /c:"^\./%copy%:[0-9]" /c:"^%copy%:[0-9]" "%run%\out.log"') do echo   line %%b
    echo DORSHOW.BAT: the whole log is "%run%\out.log"
) else (
    type "%run%\%~1.log"
)
exit /b 0
