// norvak read NAME: the pager into record NAME, its 128 bytes kept in
// data/reads/ and, beside them, the record as it was before; a line in the
// programming log.
#include "cli/command_parts.h"
#include "cli/commands.h"
#include "image/convert.h"
#include "pager/edit.h"
#include "pager/pager_image.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace cli {

int run_read(const COMMAND_OPTIONS &o) {
    SIGNALS_AS_KEYS signals;
    PRINTER_INFO setup;
    int status = 0;
    if (!take_setup(setup, status)) return status;
    int16u port = exchange_port(o, setup);
    // Members that the image does not hold (the frequency) stay as the
    // record has them, as after a read on the form.
    PAGER_INFO record;
    std::memset(&record, 0, sizeof record);
    std::string file = record_file(o.name.c_str());
    // Its bytes as read, to keep the version before when the read changes it.
    std::string loaded_bytes;
    RECORD_READ loaded = read_pager_record(record, o.name.c_str(), &loaded_bytes);
    tell_refused(file, loaded);
    if (loaded.file == RECORD_UNREADABLE) {
        fail("cannot read " + file + ": " + std::strerror(loaded.error) +
             "; it would not be saved over, so the pager is not read");
        return EXIT_CANNOT_READ;
    }
    int8u image[128] = {};
    std::string kept;
    int16 result = read_and_keep(o, port, o.name.c_str(), image, record, kept);
    if (result != VEM_SUCCESS) return result;
    if (kept.empty()) status = EXIT_NOT_SAVED;
    std::string copy = shown_path(kept);
    RECORD_SAVE save = write_pager_record(record, o.name.c_str(), &loaded.stamp);
    int saved = tell_save(file, save, !kept.empty() ? "; the pager's bytes are in " + copy : "");
    if (!save.saved) return saved;
    // The record as it was before the read is kept where no later save
    // writes over it, when the read changed it: the backup lasts only until
    // the next save.
    std::string kept_before;
    if (loaded.file == RECORD_OPENED && loaded.stamp.error == 0 &&
        !dos_same_bytes(loaded.stamp, save.stamp)) {
        std::string before;
        if (keep_record_version(loaded_bytes, kept.c_str(), before)) {
            kept_before = "the record before in " + shown_path(before);
        } else {
            fail("the version before " + file + " could not be kept in " +
                 shown_path(READS_FOLDER) + " (" + std::strerror(errno) + ")" +
                 (save.backup_kept ? "; only its backup holds it, until the next save" : ""));
            status = EXIT_NOT_SAVED;
        }
    }
    std::string kept_text = !kept.empty() ? "kept " + copy : "";
    if (!kept_text.empty() && !kept_before.empty()) kept_text += "; ";
    kept_text += kept_before;
    tell(o, "read the pager into " + file + (kept_text.empty() ? "" : " (" + kept_text + ")"));
    return saved ? saved : status;
}

} // namespace cli
