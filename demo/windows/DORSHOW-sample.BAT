@echo off
rem Doravel's sample driver for Windows. Doravel starts it with two
rem arguments: the action keyword and the document's base name. Copy it
rem beside doravel.exe (or into a folder on PATH) as DORSHOW.BAT, and make it
rem yours.
rem
rem What it does:
rem   SHOW_TXT     opens the text with the program Windows has for it
rem   TXT2HTML     writes an HTML copy of the text, every line kept and
rem                & < > escaped, and opens that
rem   SHOW_LATEX   typesets the document with latexmk -pdf, opens the PDF
rem   SHOW_TEX     typesets it with pdftex, opens the PDF
rem   SHOW_DN      turns Velthuis Devanagari into TeX with devnag, typesets
rem                it with latexmk -pdf (LaTeX) or pdftex (plain TeX), opens
rem                the PDF
rem   SHOW_MyPICS  draws the MetaPost pictures with mpost (-tex=latex when
rem                its labels are LaTeX), opens the first
rem The TeX tools come from your TeX distribution and must be on PATH.
rem What it does not do: SHOW_ITX and SHOW_IPS (ITRANS input) and the
rem TXT2BENGALI, TXT2GUJ, TXT2ROMAN and TXT2TAMIL conversions; it says so
rem and ends with status 3.
rem
rem Each run works in a folder of its own, C:\tmp\DORSHOW-<name>-NNNN, on a
rem copy named out.tex or out.mp, and its results and logs stay there; TeX
rem and MetaPost find the files beside the document first. Your own folder
rem is never written. The table of contents is kept as C:\tmp\out.toc, where
rem "Delete Table of Contents" removes it: a run starts from it and leaves
rem its own there.
rem
rem It uses only what both Windows' cmd and Wine's cmd understand, except
rem for TXT2HTML's line reading (find /c and set /p), which Wine's cmd lacks:
rem there TXT2HTML says so and ends with status 1.
setlocal EnableExtensions DisableDelayedExpansion
chcp 65001 >nul

if "%~2"=="" (
    echo usage: DORSHOW.BAT ACTION BASENAME
    exit /b 2
)
set "action=%~1"
rem Every use of the base name is quoted: names may hold & ^ ( ) and blanks.
set "base=%~2"
rem Run folders and results are named after the first 60 characters.
set "short=%base:~0,60%"
set "docs=c:\LocalMiKTeX 2.6\doc"
set "scratch=C:\tmp"
set "tex_options=-interaction=nonstopmode -halt-on-error -file-line-error -jobname=out"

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
set "place=%docs%\%folder%"
set "document=%place%\%base%.%ext%"
if not exist "%document%" (
    echo DORSHOW.BAT: no document "%base%.%ext%" in "%place%"
    exit /b 1
)

if /i "%action%"=="SHOW_TXT" goto :show_text
if /i "%action%"=="TXT2HTML" goto :to_html
if /i "%action%"=="SHOW_LATEX" goto :show_latex
if /i "%action%"=="SHOW_TEX" goto :show_tex
if /i "%action%"=="SHOW_DN" goto :show_dn
if /i "%action%"=="SHOW_MyPICS" goto :show_picture
exit /b 2

:show_text
call :open "%document%"
if errorlevel 1 exit /b 1
exit /b 0

:no_itrans
echo DORSHOW.BAT: this sample driver does not do %action%: its documents are ITRANS input, which needs the ITRANS preprocessor before TeX can typeset it. Add that step to your own copy of the driver.
exit /b 3

:no_conversion
echo DORSHOW.BAT: this sample driver does not do %action% on Windows. Add your converter to your own copy of the driver (the Linux sample uses ICU's uconv).
exit /b 3

rem Opens %1 with the program Windows has for its type; status 1 when none
rem could be started.
:open
start "" "%~1"
if errorlevel 1 goto :open_failed
exit /b 0
:open_failed
echo DORSHOW.BAT: Windows could not open "%~1": no program is set for its type, or it could not be started. Choose one in Windows' settings.
exit /b 1

rem The number of lines of %1, in %count%, empty when it cannot be counted.
:count_lines
set "count="
for /f "delims=" %%c in ('find /c /v "" ^< "%~1" 2^>nul') do set "count=%%c"
if not defined count exit /b 0
for /f "delims=0123456789" %%x in ("%count%") do set "count="
exit /b 0

:to_html
call :new_run
if errorlevel 1 exit /b 1
set "html=%run%\%short%.html"
call :count_lines "%document%"
if not defined count goto :no_line_reading
set "lines=%count%"
> "%html%" echo:^<!DOCTYPE html^>
>> "%html%" echo:^<html^>^<head^>^<meta charset="utf-8"^>^</head^>^<body^>^<pre^>
rem set /p reads one line each time, blank ones too.
< "%document%" (
    for /l %%i in (1,1,%lines%) do (
        set "line="
        set /p "line="
        setlocal EnableDelayedExpansion
        if defined line (
            set "line=!line:&=&amp;!"
            set "line=!line:<=&lt;!"
            set "line=!line:>=&gt;!"
        )
        >> "!html!" echo:!line!
        endlocal
    )
)
>> "%html%" echo:^</pre^>^</body^>^</html^>
rem A copy with fewer lines than the text is no copy.
call :count_lines "%html%"
set /a "expected=lines + 3"
if not "%count%"=="%expected%" (
    del "%html%" 2>nul
    goto :no_line_reading
)
echo TXT2HTML: "%html%"
call :open "%html%"
if errorlevel 1 exit /b 1
exit /b 0
:no_line_reading
echo DORSHOW.BAT: this cmd cannot read "%document%" line by line (find /c or set /p is missing, as in Wine's cmd), so no HTML copy was made.
exit /b 1

:show_latex
call :need latexmk
if errorlevel 1 exit /b 4
call :new_run
if errorlevel 1 exit /b 1
set "tex_line=latexmk -pdf %tex_options% out.tex"
call :tex out.tex latexmk
if errorlevel 1 exit /b 1
goto :open_pdf

:show_tex
call :need pdftex
if errorlevel 1 exit /b 4
call :new_run
if errorlevel 1 exit /b 1
set "tex_line=pdftex %tex_options% out.tex"
call :tex out.tex pdftex
if errorlevel 1 exit /b 1
goto :open_pdf

:show_dn
call :need devnag
if errorlevel 1 exit /b 4
rem Plain TeX unless the document is LaTeX.
set "engine=pdftex"
find "\documentclass" "%document%" >nul 2>&1
if not errorlevel 1 set "engine=latexmk"
call :need %engine%
if errorlevel 1 exit /b 4
call :new_run
if errorlevel 1 exit /b 1
set "tex_line=devnag out.dn out.tex"
call :tex out.dn devnag
if errorlevel 1 exit /b 1
set "tex_line=pdftex %tex_options% out.tex"
if "%engine%"=="latexmk" set "tex_line=latexmk -pdf %tex_options% out.tex"
call :tex - %engine%
if errorlevel 1 exit /b 1
goto :open_pdf

:show_picture
call :need mpost
if errorlevel 1 exit /b 4
call :new_run
if errorlevel 1 exit /b 1
set "labels="
find "\documentclass" "%document%" >nul 2>&1
if not errorlevel 1 set "labels=-tex=latex"
rem Never under its own name: mpost writes over a file whose name ends in
rem .mpx. SVG with the labels' glyphs in it, unless the picture chooses
rem otherwise.
> "%run%\DORSHOW-picture.mp" echo prologues := 3;
>> "%run%\DORSHOW-picture.mp" echo outputformat := "svg";
>> "%run%\DORSHOW-picture.mp" echo outputtemplate := "%%j-%%c.svg";
>> "%run%\DORSHOW-picture.mp" echo input out.mp;
set "tex_line=mpost %labels% -interaction=nonstopmode -halt-on-error -jobname=out DORSHOW-picture.mp"
call :tex out.mp mpost
if errorlevel 1 exit /b 1
rem Whatever it drew, under any name: the copy's out becomes the document's
rem name.
set "first="
set "more=0"
pushd "%run%"
for %%f in (*.svg *.mps *.eps *.ps out.1 out.2 out.3 out.4 out.5 out.6 out.7 out.8 out.9) do call :picture "%%~nxf"
popd
if not defined first (
    echo DORSHOW.BAT: mpost drew no picture from "%document%" ^(it has no beginfig ... endfig?^)
    echo DORSHOW.BAT: the whole log is "%run%\out.log"
    exit /b 1
)
if "%more%"=="0" (echo SHOW_MyPICS: "%first%" ^(log: "%run%\out.log"^)) else echo SHOW_MyPICS: "%first%" and %more% more in "%run%" ^(log: "%run%\out.log"^)
call :open "%first%"
if errorlevel 1 exit /b 1
exit /b 0
:picture
set "name=%~1"
rem Names without a wildcard come whether or not they are there.
if not exist "%run%\%name%" exit /b 0
if /i "%name:~0,3%"=="out" (
    ren "%run%\%name%" "%short%%name:~3%"
    set "name=%short%%name:~3%"
)
if defined first (set /a "more+=1") else set "first=%run%\%name%"
exit /b 0

:open_pdf
if not exist "%run%\out.pdf" (
    echo DORSHOW.BAT: no PDF was made from "%document%"
    echo DORSHOW.BAT: the whole log is "%run%\out.log"
    exit /b 1
)
move /y "%run%\out.pdf" "%run%\%short%.pdf" >nul
rem This run's table of contents is the one the next run starts from.
if exist "%run%\out.toc" copy /y "%run%\out.toc" "%scratch%\out.toc" >nul
echo %action%: "%run%\%short%.pdf" (log: "%run%\out.log")
call :open "%run%\%short%.pdf"
if errorlevel 1 exit /b 1
exit /b 0

rem A folder of this run's own for its results: %run%.
:new_run
call :kind "%scratch%"
if "%kind%"=="file" (
    echo DORSHOW.BAT: "%scratch%" is a file, not a folder, so this run has nowhere to put its results: move or rename that file, and run again.
    exit /b 1
)
if "%kind%"=="none" mkdir "%scratch%" 2>nul
call :kind "%scratch%"
if not "%kind%"=="folder" (
    echo DORSHOW.BAT: "%scratch%" could not be made.
    exit /b 1
)
:new_run_again
set "run=%scratch%\DORSHOW-%short%-%RANDOM%%RANDOM%"
if exist "%run%" goto :new_run_again
mkdir "%run%" 2>nul
call :kind "%run%"
if not "%kind%"=="folder" (
    echo DORSHOW.BAT: no run folder could be made in "%scratch%".
    exit /b 1
)
exit /b 0

rem What %1 is, in %kind%: none, file or folder. (Wine's cmd takes "file\"
rem for a folder; its attributes tell.)
:kind
set "kind=none"
if not exist "%~1" exit /b 0
set "attributes="
for %%t in ("%~1") do set "attributes=%%~at"
set "kind=file"
if "%attributes:~0,1%"=="d" set "kind=folder"
exit /b 0

rem Says which tool is missing: %1.
:need
for %%t in ("%~1.exe" "%~1.bat" "%~1.cmd") do if not "%%~$PATH:t"=="" exit /b 0
echo DORSHOW.BAT: %action% needs %~1, which is not on PATH: install your TeX distribution's %~1, or add its folder to PATH.
exit /b 4

rem Runs %tex_line%, tool %2, in the run folder, with the document's folder
rem first on the input paths. With %1 not "-", the document is first copied
rem there under that name. On an error it prints the error lines and where
rem the log is, and ends with status 1.
:tex
set "copy=%~1"
if not "%copy%"=="-" copy /y "%document%" "%run%\%copy%" >nul
if "%copy%"=="-" set "copy=out.tex"
if exist "%scratch%\out.toc" if not exist "%run%\out.toc" copy /y "%scratch%\out.toc" "%run%\out.toc" >nul
set "TEXINPUTS=.;%place%;"
set "BIBINPUTS=.;%place%;"
set "BSTINPUTS=.;%place%;"
set "MPINPUTS=.;%place%;"
shift
pushd "%run%"
call %tex_line% > "%run%\%~1.log" 2>&1
set "tex_status=%errorlevel%"
popd
if "%tex_status%"=="0" exit /b 0
echo DORSHOW.BAT: %~1 stopped on an error in "%document%":
set "log=%run%\%~1.log"
if exist "%run%\out.log" if not "%~1"=="devnag" set "log=%run%\out.log"
call :error_lines "%log%"
if /i not "%log%"=="%run%\%~1.log" call :error_lines "%run%\%~1.log"
if exist "%run%\mpxerr.log" call :label_error
echo DORSHOW.BAT: the whole log is "%log%"
exit /b 1

rem The lines of log %1 that say what went wrong and where: a file and its
rem line (the copy is the document), TeX's and mpost's ! lines, the l.N
rem line that shows where, devnag's "at line" lines, a missing file.
:error_lines
for /f "usebackq tokens=1,2,* delims=:" %%a in ("%~1") do (
    if "%%a"=="./%copy%" echo   line %%b:%%c
    if "%%a"=="%copy%" echo   line %%b:%%c
    if "%%a"=="./out.aux" echo   "%run%\out.aux", line %%b:%%c
    if /i "%%a"=="c" echo   c:%%b:%%c
)
for /f "usebackq tokens=1,* delims= " %%a in ("%~1") do if "%%a"=="!" echo   ! %%b
for /f "usebackq tokens=1,* delims=." %%a in ("%~1") do if "%%a"=="l" echo   l.%%b
find "detected at line" < "%~1"
exit /b 0

rem MetaPost's labels are typeset by TeX, whose log is mpxerr.log.
:label_error
rem Its first ! line is kept in a variable and shown by set, which prints
rem it as it is.
echo   the TeX run for the labels stopped; its log is "%run%\mpxerr.log":
set "label_error="
for /f "usebackq tokens=1,* delims= " %%a in ("%run%\mpxerr.log") do if "%%a"=="!" if not defined label_error set "label_error=%%b"
if defined label_error for /f "tokens=1,* delims==" %%x in ('set label_error') do echo   ! %%y
exit /b 0
