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
    RECORD_READ loaded = read_pager_record(record, o.name.c_str());
    tell_refused(file, loaded);
    if (loaded.file == RECORD_UNREADABLE) {
        fail("cannot read " + file + ": " + std::strerror(loaded.error) +
             "; it would not be saved over, so the pager is not read");
        return EXIT_CANNOT_READ;
    }
    int8u image[128] = {};
    int16 result = run_exchange(o, "Reading pager", read_vem, image, port);
    LOG_ENTRY entry;
    entry.operation = "read";
    entry.record = o.name.c_str();
    entry.result = result;
    if (result != VEM_SUCCESS) {
        log_exchange(entry);
        return result;
    }
    data_to_pager_info(image, record);
    entry.image = image;
    entry.config = &record;
    log_exchange(entry);
    char kept[200] = "";
    bool copy_kept = keep_read_copy(image, kept, sizeof kept);
    std::string copy = shown_path(kept);
    if (!copy_kept) {
        fail("the read could not be kept in " + shown_path(READS_FOLDER) + " (" +
             std::strerror(errno) + ")");
        status = EXIT_NOT_SAVED;
    }
    RECORD_SAVE save = write_pager_record(record, o.name.c_str(), &loaded.stamp);
    int saved = tell_save(file, save, *kept ? "; the pager's bytes are in " + copy : "");
    if (!save.saved) return saved;
    // The record as it was before the read is kept where no later save
    // writes over it, when the read changed it: the backup lasts only until
    // the next save.
    std::string kept_before;
    if (loaded.file == RECORD_OPENED && loaded.stamp.error == 0 &&
        loaded.stamp.bytes != save.stamp.bytes) {
        std::string before;
        if (keep_record_version(loaded.stamp.bytes, kept, before)) {
            kept_before = "the record before in " + shown_path(before);
        } else {
            fail("the version before " + file + " could not be kept in " +
                 shown_path(READS_FOLDER) + " (" + std::strerror(errno) + ")" +
                 (save.backup_kept ? "; only its backup holds it, until the next save" : ""));
            status = EXIT_NOT_SAVED;
        }
    }
    std::string kept_text = *kept ? "kept " + copy : "";
    if (!kept_text.empty() && !kept_before.empty()) kept_text += "; ";
    kept_text += kept_before;
    tell(o, "read the pager into " + file + (kept_text.empty() ? "" : " (" + kept_text + ")"));
    return saved ? saved : status;
}

} // namespace cli
