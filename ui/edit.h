#pragma once
// Single-key field editors, the file-name prompt and log_message.
//
// Each editor changes the text of one field in place for one key. A field's
// width comes from the editor's own arguments, never from the text it is
// handed, and nothing is ever written past that width and its terminator:
//   edit_number, edit_hex   the wider of low and high printed with format
//   edit_frequency          8 characters, "000.0000"
//   edit_yn                 1 character
//   the toggles             their own texts: 3, 4 or 8 characters
//   scroll_list             the longest entry of the list
//   edit_text               max characters
// The caller's buffer holds that many characters and the terminator.
#include "base/types.h"
#include "ui/utils.h"

// The change mark of the record on screen: every editor sets it when it
// accepts a key; the screens clear it when they open, load or save.
extern int8u DATA_STATUS;
// The characters the turn-on and user messages and the user message code take.
extern const char *PAGER_MESSAGE_CHARACTERS;
extern const char *USER_MSG_CODE_CHARACTERS;

void edit_number(int8u *edit, char *text, int8u key, int32 low, int32 high, const char *format);
void edit_frequency(int8u *edit, char *text, int8u key);
void edit_hex(int8u *edit, char *text, int8u key, int32 low, int32 high, const char *format);
void edit_yn(char *text, int8u key);
void toggle_on_off(char *text, int8u key);
void toggle_io_port(char *text, int8u key);
void toggle_prtr_model(char *text, int8u key);
void scroll_list(char *text, int8u key, const char *const *list, int8u list_size);
void edit_text(int8u *edit, char *text, int8u key, int8u max, const char *good_keys, int8u fill);

// Asks for a file name of at most 40 characters, offering the current one.
// Returns 1 with the accepted name in file_name (which holds 41 bytes), or 0
// on Esc with file_name unchanged.
int get_file_name(char *file_name);
// Whether name is one the prompt lets the user type: 1 to 40 letters,
// digits, '_' and '\'.
bool file_name_typable(const char *name);

// There is no log; kept for the callers that name it.
void log_message();

extern MENU get_file_menu;
extern ELEMENT get_file_lines[2];
extern ELEMENT blank_it;
