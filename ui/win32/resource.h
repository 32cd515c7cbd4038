// Identifiers of the window's controls and of the program's resources.
#pragma once

#define IDI_DORAVEL 1

#define IDC_LABEL1 101
#define IDC_LABEL2 102
#define IDC_LABEL3 103
#define IDC_HH_DISPLAY 104
#define IDC_LSTACTION 105
#define IDC_LSTFILE 106
#define IDC_CMDRUN 107
#define IDC_CMDDELETE 108
#define IDC_LSTFILE_NOTICE 109
