// Identifiers of the main program's resources: dialogs, controls, menus, commands, strings,
// icons and bitmaps. Shared by the .rc scripts and the code; the numbers are the ones the
// program has always used (the shell extension and user scripts rely on some of them).
#pragma once

// Icons and bitmaps.
#define IDR_MAINFRAME 128  // main menu, accelerator table and program icon
#define IDB_TOOLBAR 133    // toolbar images, 24 x 24 each
// The same images drawn larger, for screens above 96 DPI.
#define IDB_TOOLBAR_32 134
#define IDB_TOOLBAR_48 135

// Dialogs.
#define IDD_ABOUTBOX 102
#define IDD_SELECT_TARGET 131
#define IDD_PROGRESS 132
#define IDD_PASSWORD 136
#define IDD_ERRMSG 137
#define IDD_SETTING 138
#define IDD_SETTING_ASSOC 139
#define IDD_SETTING_CONTEXT 140
#define IDD_LICENSE 143

// Strings.
#define IDP_OLE_INIT_FAILED 103
#define IDS_APP_TITLE 57344  // the program's title, used for some message boxes

// Controls of the about box.
#define IDC_HOMEPAGE 5
#define IDC_ABOUT_VERSION 1016

// Controls of the target folder dialog.
#define IDC_TARGET_TREE 1002
#define IDC_TARGET_PATH 1003
#define IDC_TARGET_EXTRACT 1004

// Controls of the progress dialog.
#define IDC_PROGRESS_TOTAL 1005
#define IDC_PROGRESS_CURRENT 1006
#define IDC_PROGRESS_START 1007
#define IDC_PROGRESS_MESSAGE 1008
#define IDC_PROGRESS_CURRENT_PERCENT 1009
#define IDC_PROGRESS_TOTAL_PERCENT 1010
#define IDC_PROGRESS_CLOSE 1011
#define IDC_PROGRESS_TIME 1013
#define IDC_PROGRESS_CURRENT_TIME 1015

// The error list's placeholder, replaced by the coloured text control.
#define IDC_ERRMSG_PLACEHOLDER 1012

// The password dialog's field.
#define IDC_PASSWORD_EDIT 1014

// The settings dialog and its pages.
#define IDC_SETTING_TAB 1019
#define IDC_CTX_EXTRACT_HERE 1020
#define IDC_CTX_EXTRACT_AUTO 1021
#define IDC_CTX_EXTRACT_SUBFOLDER 1022
#define IDC_CTX_OPEN_MARLOX 1023
#define IDC_CTX_NEW_FOLDER 1025
#define IDC_CTX_OPEN_CMD 1027
#define IDC_CTX_ZIP 1030
#define IDC_CTX_MULTI_FOLDER 1031
#define IDC_ASSOC_LIST 1034
#define IDC_CTX_7ZIP_UI 1035
#define IDC_ASSOC_ALL 1036
#define IDC_CTX_SUBMENU 1038
#define IDC_CTX_HIDE_ICON 1041
#define IDC_ASSOC_NONE 1042

// The notices viewer's text.
#define IDC_LICENSE_TEXT 1044

// The list control inside the view.
#define IDC_ARCHIVE_LIST 999

// Status bar panes.
#define ID_PANE_SELECTION 100
#define ID_PANE_SUMMARY 101

// Commands (menu 128, accelerators 128, toolbar).
#define ID_FILE_OPEN_ARCHIVE 32778
#define ID_EXTRACT 32781
#define ID_FILE_CLOSE_ARCHIVE 32783
#define ID_CODEPAGE 32785
#define ID_SETTINGS 32793
#define ID_SELECT_ALL 32795
#define ID_LICENSE 32797
#define ID_APP_ABOUT 57664
#define ID_APP_EXIT 57665

// The code page menu: 1000 + row of the code page table, and the "save" item.
#define ID_CODEPAGE_FIRST 1000
#define ID_CODEPAGE_SAVE 2000
