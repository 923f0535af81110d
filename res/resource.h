/* Resource and control identifiers, grouped by kind. Included by the .rc
   files and the window code; holds nothing but numbers. */
#ifndef QUARNEL_RES_RESOURCE_H_
#define QUARNEL_RES_RESOURCE_H_

/* Dialog templates. */
#define IDD_MAIN 101
#define IDD_ABOUT 103
#define IDD_SPLIT 111
#define IDD_JOIN 112
#define IDD_HELP 113

/* Icon group, help document, strings. */
#define IDI_APP 103
#define IDR_HELP_TEXT 116
#define IDS_HOME_PAGE 200

/* Main window. */
#define IDC_QUIT 1027
#define IDC_TABS 1044

/* Controls that both work pages have, under the same numbers. */
#define IDC_DESTINATION 1001
#define IDC_STATUS 1015
#define IDC_RUN 1023
#define IDC_REMOVE 1026
#define IDC_CLEAR_LIST 1027

/* Split page. */
#define IDC_SOURCE 1000
#define IDC_BROWSE_SOURCE 1002
#define IDC_TRACK_TOKEN 1003
#define IDC_ADD_TIME 1005
#define IDC_OUTPUT_FOLDER 1006
#define IDC_TIME_LIST 1007
#define IDC_FILE_TOKEN 1008
#define IDC_TIME_ENTRY 1009
#define IDC_BIT_RATE 1010
#define IDC_SPLIT_EQUAL 1014
#define IDC_CHOOSE_FOLDER 1018
#define IDC_GRAB_WINAMP 1019
#define IDC_IMPORT_CUE 1020
#define IDC_EXPORT_CUE 1021

/* Join page. */
#define IDC_CHOOSE_DESTINATION 1003
#define IDC_ADD_FILES 1005
#define IDC_JOIN_LIST 1007
#define IDC_MOVE_SPIN 1040

/* Help and About pages. */
#define IDC_HELP_TEXT 1046
#define IDC_HOME_LINK 1052

#endif /* QUARNEL_RES_RESOURCE_H_ */
