// Resource and control ids for the resource script alone: the code takes them from
// ui/control_table.h and Win32DialogWindow, and a test holds the compiled template to those.
#pragma once

#define IDD_FIRMLINK 102
#define IDI_FIRMLINK 128
#define IDB_LOGO 191

#define IDC_STATIC -1
#define IDC_DEVICE_STATUS 1072
#define IDC_SERIAL_NUMBER 1070
#define IDC_DEVICE_VERSION 1073
#define IDC_IMAGE_VERSION 1071
#define IDC_BROWSE 1019
#define IDC_UPGRADE 1020
#define IDC_CANCEL_UPGRADE 1021
#define IDC_LAST_STATUS_LABEL 1131
#define IDC_UNUSED_EDIT 1132
#define IDC_LOGO 1130
#define IDC_DEVICE_PATH_LIST 1013
#define IDC_DEVICE_NAME_COMBO 1002
#define IDC_UNUSED_GROUP 1007
