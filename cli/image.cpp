// norvak decode IMAGE, norvak encode NAME: a pager's 128-byte image as the
// record it holds, and a record as its image.
#include "base/host.h"
#include "cli/command_parts.h"
#include "cli/commands.h"
#include "image/convert.h"
#include "pager/edit.h"
#include "pager/pager_image.h"
#include "records/fixed_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace cli {

int run_decode(const COMMAND_OPTIONS &o) {
    int8u image[128];
    PRINTER_INFO setup;
    int status = 0;
    if (!take_image(o.operand, "", image, status) || !take_setup(setup, status)) return status;
    PAGER_INFO record;
    std::memset(&record, 0, sizeof record);
    data_to_pager_info(image, record);
    // As show and the form: another operator's code is not given away.
    if (!is_my_pager(record.security_code, setup))
        copy_fixed(record.security_code, sizeof record.security_code, "*****", 0, FIXED_NUL_FILL);
    if (!host_is_terminal(out)) {
        print_pager(record, out); // the record's bytes exactly
        return 0;
    }
    char *bytes = nullptr;
    std::size_t size = 0;
    FILE *text = open_memstream(&bytes, &size);
    if (!text) return EXIT_OUTPUT;
    print_pager(record, text);
    std::fclose(text);
    put_text(out, std::string(bytes, size));
    std::free(bytes);
    return 0;
}

int run_encode(const COMMAND_OPTIONS &o) {
    if (host_is_terminal(out))
        return usage_error("encode writes the 128 bytes of an image: redirect it to a file, "
                           "norvak encode NAME > NAME.img");
    PAGER_INFO record;
    int status = 0;
    if (!take_record(o.name.c_str(), record, status)) return status;
    // As a programming before any read: what no field holds is zero.
    int8u image[128] = {};
    pager_info_to_data(record, image);
    std::fwrite(image, 1, sizeof image, out); // checked with the rest of the output
    return 0;
}

} // namespace cli
