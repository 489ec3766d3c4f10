// The ids of orvane.exe's resources and of its dialogs' controls, shared by the resource script
// (res/orvane-win32-dialogs.rc, which the resource compiler reads: only #defines here) and the
// code. The ids of the dialogs, the string, the icon and controls 1000 to 1009 stay as they are:
// whatever finds the window's controls by id (a test driver, an accessibility script) relies on
// them. The controls beyond the first ten (the addressed reader, the notes, the progress, Cancel
// and Test read...) take 1010 and up; the test read dialog's take 1030 and up.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_TOLVOCONFIG_DIALOG 102
#define IDD_TEST_READ 103
#define IDR_MAINFRAME 128

#define IDC_REFRESH 1000
#define IDC_INTERVAL_EDIT 1001
#define IDC_DEVICE_LIST 1002
#define IDC_SCRIPT_PATH 1004
#define IDC_OPEN_CONFIG 1005
#define IDC_LOAD_CONFIG 1006
#define IDC_STATUS_LINE 1007
#define IDC_INTERVAL_SPIN 1008
#define IDC_SET_TIME 1009
#define IDC_ADDRESS_LABEL 1010
#define IDC_NOTE_LINE 1011
#define IDC_PROGRESS 1012
#define IDC_CANCEL_COMMAND 1013
#define IDC_TEST_READ 1014

// The about box's name and version, filled in from common/version.h when it opens.
#define IDC_ABOUT_NAME_VERSION 1020

// The test read dialog: what it is doing, its note, the cards read and Stop (Close is IDCANCEL).
#define IDC_TEST_READ_STATUS 1030
#define IDC_TEST_READ_NOTE 1031
#define IDC_TEST_READ_CARDS 1032
#define IDC_TEST_READ_STOP 1033

// Text and icons of the window's own: not a control's id (controls without one take -1; windows.h
// leaves IDC_STATIC undefined).
#define IDC_STATIC_TEXT (-1)
