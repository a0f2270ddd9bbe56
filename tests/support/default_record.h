#pragma once
// The record files of the defaults, as a save writes them.
#include "tests/support/temp_folder.h"

#include <string>

// What a save writes for the defaults, messages padded.
inline std::string default_file() {
    return dos("begin edit\n"
               "\tsecurity_code=58316\n"
               "\tfrequency=\n"
               "\tturn_on_message[0]=[NORVAK      ]\n"
               "\tturn_on_message[1]=[NORVAK      ]\n"
               "\tturn_on_message[2]=[NORVAK      ]\n"
               "\tuser_message[0]=[home    ]\n"
               "\tuser_message[1]=[home    ]\n"
               "\tuser_message[2]=[home    ]\n"
               "\tuser_message[3]=[home    ]\n"
               "\tuser_message[4]=[home    ]\n"
               "\tcapcode[0]=[0000008][ ][OFF][OFF][OFF][OFF]\n"
               "\tcapcode[1]=[0000008][ ][OFF][OFF][OFF][OFF]\n"
               "\tcapcode[2]=[0000008][ ][OFF][OFF][OFF][OFF]\n"
               "\tcapcode[3]=[0000008][ ][OFF][OFF][OFF][OFF]\n"
               "\tcapcode[4]=[0000008][ ][OFF][OFF][OFF][OFF]\n"
               "\tcapcode[5]=[0000008][ ][OFF][OFF][OFF][OFF]\n"
               "\toor_indicator=ON \n"
               "\terror_indicator=ON \n"
               "\tpocsag_baud=1200\n"
               "\tnumber_of_beep=NORMAL\n"
               "\tpocsag_logic=NORMAL  \n"
               "\talarm_time=10\n"
               "\tuser_msg_code= \n"
               "end edit;\n");
}

// The text with its first line that starts with `key` replaced by `line`
// (both without the tab and the line end).
inline std::string with_line(std::string file, const std::string &key, const std::string &line) {
    std::size_t at = file.find("\t" + key);
    if (at == std::string::npos) return "no line " + key;
    std::size_t end = file.find("\r\n", at);
    return file.replace(at + 1, end - at - 1, line);
}

// The lines of the setup record that the defaults give, and a setup record
// file of such lines.
inline const std::string DEFAULT_SETUP_LINES = "\tsecurity_code=58316\n"
                                               "\tio_port=COM1\n"
                                               "\tmonitor_type=MONO\n"
                                               "\tprint_labels=NO\n"
                                               "\tprinter[0]=STANDARD LPT1 1200\n"
                                               "\tprinter[1]=STANDARD LPT1 1200\n"
                                               "\tprinter[2]=STANDARD LPT1 1200\n"
                                               "\tprinter[3]=STANDARD LPT1 1200\n";
inline std::string setup_file(const std::string &lines) {
    return dos("begin setup\n" + lines + "end setup;\n");
}

// Where each field of the setup screen stands, and how wide it is between
// its brackets.
struct SETUP_PLACE {
    int row, col, width;
};
inline const SETUP_PLACE SETUP_FIELD_PLACES[15] = {
    {8, 35, 5},  {9, 35, 4},  {10, 35, 3}, {12, 32, 8}, {12, 45, 4},
    {12, 54, 4}, {13, 32, 8}, {13, 45, 4}, {13, 54, 4}, {14, 32, 8},
    {14, 45, 4}, {14, 54, 4}, {15, 32, 8}, {15, 45, 4}, {15, 54, 4},
};
