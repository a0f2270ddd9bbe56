#pragma once
// The pager record file of the defaults, as a save writes it.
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
